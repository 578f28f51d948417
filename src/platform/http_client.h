#pragma once
// Outgoing HTTP(S) requests: one call per request, whole. The client enforces
// the request's time limit on the whole exchange and stops receiving once the
// response body reaches the request's size cap, handing back what arrived up
// to the cap. Implementations are safe to call from several tasks at once.

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kv::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{8000};
inline constexpr size_t kDefaultHttpBodyCap = 1024 * 1024;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // For connecting, sending and receiving together.
  std::chrono::milliseconds timeout = kDefaultHttpTimeout;
  // Response bytes beyond this are neither received nor returned.
  size_t maxBodyBytes = kDefaultHttpBodyCap;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // of the final response, in arrival order
  std::string body;
  bool truncated = false;  // the body was cut at the request's cap
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Any status is a response; an error means no complete response arrived
  // (no connection, time limit, broken transfer), its text naming the cause.
  virtual Result<HttpResponse> Send(const HttpRequest& request) = 0;
};

}  // namespace kv::platform
