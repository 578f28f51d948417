#pragma once
// HttpClient on libcurl. Each request runs on its own easy handle, so calls
// from several tasks do not share state. Only http and https are spoken, on
// the first request and on redirects alike.

#include "platform/http_client.h"

namespace kv::platform {

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();

  Result<HttpResponse> Send(const HttpRequest& request) override;
};

}  // namespace kv::platform
