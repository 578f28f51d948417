#pragma once
// A scripted HTTP client: it records every request and answers from a queue
// of scripted outcomes, then from a standing handler. Like a real client it
// cuts a response body at the request's cap. Thread-safe.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/http_client.h"

namespace kv::platform::sim {

class SimHttpClient final : public HttpClient {
 public:
  using Handler = std::function<Result<HttpResponse>(const HttpRequest&)>;

  // --- Script ---

  // Answers the next unanswered request; queued outcomes go first in order.
  void Enqueue(Result<HttpResponse> outcome);
  // A response with the status and body, for Enqueue and handlers.
  static HttpResponse Reply(int status, std::string body);
  // Answers every request once the queue is empty. Without one, such a
  // request fails as an unreachable host would.
  void SetHandler(Handler handler);

  // --- What happened ---

  std::vector<HttpRequest> Requests() const;
  size_t RequestCount() const;

  // --- HttpClient ---

  Result<HttpResponse> Send(const HttpRequest& request) override;

 private:
  mutable std::mutex mu_;
  std::deque<Result<HttpResponse>> queue_;
  Handler handler_;
  std::vector<HttpRequest> requests_;
};

}  // namespace kv::platform::sim
