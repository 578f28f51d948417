/*
 * Answers each Send from the head of the queue while it holds outcomes, then from the handler, and
 * otherwise fails with an error naming the method and URL. Every request is recorded first. The
 * queue, handler and log share one mutex.
 */
#include "platform/sim/http.h"

#include <utility>

namespace kv::platform::sim {

void SimHttpClient::Enqueue(Result<HttpResponse> outcome) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(outcome));
}

HttpResponse SimHttpClient::Reply(int status, std::string body) {
  return HttpResponse{.status = status, .headers = {}, .body = std::move(body), .truncated = false};
}

void SimHttpClient::SetHandler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

std::vector<HttpRequest> SimHttpClient::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t SimHttpClient::RequestCount() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

Result<HttpResponse> SimHttpClient::Send(const HttpRequest& request) {
  Result<HttpResponse> outcome = Fail(request.method + " \"" + request.url + "\": no such host");
  Handler handler;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(request);
    if (!queue_.empty()) {
      outcome = std::move(queue_.front());
      queue_.pop_front();
    } else {
      handler = handler_;
    }
  }
  // The handler runs unlocked so that it may script further answers.
  if (handler) outcome = handler(request);
  // The cap applies to queued and handler answers alike. E.g. with maxBodyBytes 4, a 10-byte body
  // keeps its first 4 bytes and is marked truncated. Failures are returned unchanged.
  if (outcome && outcome->body.size() > request.maxBodyBytes) {
    outcome->body.resize(request.maxBodyBytes);
    outcome->truncated = true;
  }
  return outcome;
}

}  // namespace kv::platform::sim
