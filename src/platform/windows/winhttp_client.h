#pragma once
// HttpClient on WinHTTP. Each request opens its own session, so calls from
// several tasks share nothing. Only http and https are spoken; WinHTTP follows
// redirects itself and never from https to http. The request's time limit is
// a deadline for the whole exchange: every phase gets what is left of it.

#include "platform/http_client.h"

namespace kv::platform::windows {

class WinHttpClient final : public HttpClient {
 public:
  Result<HttpResponse> Send(const HttpRequest& request) override;
};

}  // namespace kv::platform::windows
