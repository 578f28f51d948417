/*
 * Tests the simulated HTTP client. Send answers from queued replies first, in enqueue order, then
 * from the handler, and fails with a no-such-host error when neither exists. Each request is
 * recorded, and bodies are cut at the request's byte cap.
 */
#include "platform/sim/http.h"

#include <gtest/gtest.h>

namespace kv::platform::sim {
namespace {

// Builds a request with only the URL and body cap set.
HttpRequest Get(std::string url, size_t cap = kDefaultHttpBodyCap) {
  HttpRequest request;
  request.url = std::move(url);
  request.maxBodyBytes = cap;
  return request;
}

TEST(SimHttpClientTest, AnswersFromTheQueueThenTheHandler) {
  SimHttpClient http;
  EXPECT_EQ(http.Send(Get("https://a.example/")).error().message, "GET \"https://a.example/\": no such host");

  http.Enqueue(SimHttpClient::Reply(204, ""));
  http.Enqueue(Fail("broken"));
  http.SetHandler([](const HttpRequest& r) -> Result<HttpResponse> { return SimHttpClient::Reply(200, r.url); });
  EXPECT_EQ(http.Send(Get("https://b.example/"))->status, 204);
  EXPECT_EQ(http.Send(Get("https://c.example/")).error().message, "broken");
  EXPECT_EQ(http.Send(Get("https://d.example/"))->body, "https://d.example/");
  EXPECT_EQ(http.Send(Get("https://e.example/"))->body, "https://e.example/");

  // The count includes the first, unanswered request, so index 2 is the request that got the
  // queued failure.
  ASSERT_EQ(http.RequestCount(), 5u);
  EXPECT_EQ(http.Requests()[2].url, "https://c.example/");
}

TEST(SimHttpClientTest, CutsTheBodyAtTheRequestsCap) {
  SimHttpClient http;
  http.SetHandler([](const HttpRequest&) -> Result<HttpResponse> { return SimHttpClient::Reply(200, "abcdef"); });
  // A 6-byte body under a 4-byte cap keeps the first 4 bytes and is marked truncated; a cap equal
  // to the length keeps it whole.
  auto cut = http.Send(Get("https://a.example/", 4));
  EXPECT_EQ(cut->body, "abcd");
  EXPECT_TRUE(cut->truncated);
  auto whole = http.Send(Get("https://a.example/", 6));
  EXPECT_EQ(whole->body, "abcdef");
  EXPECT_FALSE(whole->truncated);
}

}  // namespace
}  // namespace kv::platform::sim
