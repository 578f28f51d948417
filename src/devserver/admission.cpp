/*
 * Decides, before a devserver route reads a body, whether a request may go on. The Host must be
 * exactly the loopback address with the bound port, a token must match, and the declared body must
 * fit the route's cap. The checks run in that order, so a wrong host gets 403 even without a
 * token, and a missing token gets 401 before the size is looked at.
 */
#include "devserver/admission.h"

#include <algorithm>
#include <charconv>
#include <string>

#include <fmt/format.h>
#include <httplib.h>

#include "devserver/token.h"

namespace kv::devserver {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// A route matches when the method is equal and the path starts with the prefix; the first match in
// the table decides.
struct RouteCap {
  std::string_view method;
  std::string_view pathPrefix;
  size_t bytes;
};

// Service calls carry settings and texts; the control API also carries the
// texts other applications copy, oversized ones included.
constexpr RouteCap kRouteCaps[] = {
    {"POST", "/api/call", 16 * kMiB},
    {"POST", "/control/", 64 * kMiB},
};

bool isRead(std::string_view method) { return method == "GET" || method == "HEAD"; }

// The service endpoints; everything else is the page and its assets.
bool isEndpoint(std::string_view path) { return path.starts_with("/api/") || path.starts_with("/control/"); }

// The token of an "Authorization: Bearer T" header.
std::optional<std::string> bearerToken(const httplib::Request& req) {
  static constexpr std::string_view kBearer = "Bearer ";
  const std::string header = req.get_header_value("Authorization");
  // The prefix is case-sensitive, so "bearer abc" gives nothing, while "Bearer " followed by
  // nothing gives an empty token for TokenMatches to judge.
  if (!std::string_view(header).starts_with(kBearer)) return std::nullopt;
  return header.substr(kBearer.size());
}

// The value of a "Cookie: a=1; b=2" entry.
std::optional<std::string> cookie(const httplib::Request& req, std::string_view name) {
  const std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    // The '=' check keeps the name "b" from matching an entry "bb=1".
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

bool tokenGiven(const httplib::Request& req, std::string_view token, int port) {
  if (auto given = bearerToken(req); given && TokenMatches(token, *given)) return true;
  // Query and cookie tokens admit only GET and HEAD, and the cookie admits them only for the page
  // and its assets, never for the endpoints.
  if (!isRead(req.method)) return false;
  if (req.has_param("token") && TokenMatches(token, req.get_param_value("token"))) return true;
  if (isEndpoint(req.path)) return false;
  const auto given = cookie(req, fmt::format("{}{}", kCookiePrefix, port));
  return given && TokenMatches(token, *given);
}

// The declared body length; nothing when absent, malformed or huge.
std::optional<size_t> contentLength(const httplib::Request& req) {
  // A missing header counts as a zero length, while "12abc", "-5" or a number too big for size_t
  // give nothing.
  if (!req.has_header("Content-Length")) return 0;
  const std::string text = req.get_header_value("Content-Length");
  size_t length = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

}  // namespace

size_t BodyCap(std::string_view method, std::string_view path) {
  for (const RouteCap& route : kRouteCaps) {
    if (method == route.method && path.starts_with(route.pathPrefix)) return route.bytes;
  }
  return 0;
}

size_t LargestBodyCap() {
  return std::ranges::max(kRouteCaps, {}, &RouteCap::bytes).bytes;
}

std::optional<Refusal> Admit(const httplib::Request& req, std::string_view token, int port) {
  if (req.get_header_value("Host") != fmt::format("127.0.0.1:{}", port)) return Refusal{403, "forbidden host"};
  if (!tokenGiven(req, token, port)) return Refusal{401, "unauthorized"};
  const size_t cap = BodyCap(req.method, req.path);
  const std::optional<size_t> length = contentLength(req);
  // For example, a POST to /api/call declaring 20 MiB exceeds its 16 MiB cap, and a GET has a cap
  // of 0, so any length above 0 or any Transfer-Encoding header refuses it.
  if (!length || *length > cap || (cap == 0 && req.has_header("Transfer-Encoding"))) {
    return Refusal{413, "request body too large"};
  }
  return std::nullopt;
}

}  // namespace kv::devserver
