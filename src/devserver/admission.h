#pragma once
// What a request must show before the devserver reads its body: the
// loopback Host it was bound to (a page on another host name reaching it
// through DNS rebinding is refused), the access token from a source that
// other pages cannot make a browser send, and a body within the route's cap.
//
// State-changing requests (anything but GET and HEAD) carry the token in the
// Authorization header, which a page of another origin cannot set without
// the devserver's consent: the cookie and the query token, which a browser
// may send on its own, admit only reads.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

namespace kv::devserver {

inline constexpr std::string_view kCookiePrefix = "kelvarine_devserver_";

struct Refusal {
  int status = 0;
  std::string message;
};

// The largest body a route takes; 0 for routes that take none.
size_t BodyCap(std::string_view method, std::string_view path);
// The largest body of any route: the limit for bodies sent without a length.
size_t LargestBodyCap();

// Nothing when the request may go on to its route.
std::optional<Refusal> Admit(const httplib::Request& req, std::string_view token, int port);

}  // namespace kv::devserver
