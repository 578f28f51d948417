/*
 * Checks that the usage-event service builds one JSON record per event, encrypts it with the
 * configured key and IV, and POSTs it. It also checks that the service sends nothing, yet still
 * reports success, when statistics are off, there is no store, no base URL is set or the setting
 * can't be read. Finally, it checks how the reply's status and body become success or an error
 * message. Each test builds a new service from the fixture's store, simulated client and config as
 * they are at that moment, so config edits must come before Service() and replies must be queued
 * before Record.
 */
#include "updates/event_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "../store/store_fixture.h"
#include "platform/sim/http.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::updates {
namespace {

using platform::sim::SimHttpClient;

// The fixture owns a config with a fixed key and IV and a simulated HTTP client whose enqueued
// replies answer the service's requests.
class EventServiceTest : public store::testing::StoreTest {
 protected:
  EventServiceTest() {
    // Both arrays are filled byte by byte from fixed text so that Seal and Unseal in the tests use
    // the same material as the service; copy has no bound, so each text must be no longer than its
    // array.
    std::ranges::copy(std::string_view("0123456789abcdef0123456789abcdef"), config.key.begin());
    std::ranges::copy(std::string_view("fedcba9876543210"), config.iv.begin());
  }

  // The service sees the store as start-up hands it over.
  EventService Service(store::Store* s) { return EventService(s, http, config); }
  // Hands over the fixture's live store; Service(nullptr) is how a test shows the case with no
  // store at all.
  EventService Service() { return Service(store.get()); }

  // Produces a sealed reply body with the same key and IV the service unseals with; the result is
  // dereferenced unchecked, so Seal must succeed here.
  std::string Sealed(std::string_view text) { return *Seal(text, config.key, config.iv); }

  // Key and iv start empty and the constructor fills them; tests may change baseURL, version or
  // platform before calling Service().
  UsageConfig config{
      .baseURL = "https://usage.example", .key = {}, .iv = {}, .version = "1.1.7", .platform = "windows"};
  SimHttpClient http;
};

// The single queued 204 answers the one POST, and the body is unsealed with the same key and IV to
// compare the exact JSON text.
TEST_F(EventServiceTest, PostsTheSealedRecord) {
  http.Enqueue(SimHttpClient::Reply(204, ""));
  ASSERT_TRUE(Service().Record("app_open").has_value());

  ASSERT_EQ(http.RequestCount(), 1u);
  const platform::HttpRequest sent = http.Requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://usage.example/v1/event/record");
  EXPECT_EQ(sent.headers, (platform::HttpHeaders{{"Content-Type", "text/plain; charset=utf-8"}}));
  EXPECT_EQ(sent.timeout, std::chrono::seconds(8));
  EXPECT_EQ(sent.maxBodyBytes, 1024u * 1024u);
  // Sorted keys, the version with a "v" in front.
  EXPECT_EQ(Unseal(sent.body, config.key, config.iv),
            R"({"app_name":"Kelvarine","event":"app_open","platform":"windows","version":"v1.1.7"})");
}

// EncodeRecord returns the plain JSON before sealing, so the platform field is checked without any
// encryption.
TEST_F(EventServiceTest, ReportsTheConfiguredPlatform) {
  config.platform = "linux";
  EXPECT_EQ(Service().EncodeRecord("app_open"),
            R"({"app_name":"Kelvarine","event":"app_open","platform":"linux","version":"v1.1.7"})");
}

// A version that already starts with "v" is kept as it is rather than becoming "vv2.0.0", and
// quotes in the event name are backslash-escaped.
TEST_F(EventServiceTest, KeepsALeadingVAndEscapesTheEventName) {
  config.version = "v2.0.0";
  EXPECT_EQ(Service().EncodeRecord("say \"hi\""),
            R"({"app_name":"Kelvarine","event":"say \"hi\"","platform":"windows","version":"v2.0.0"})");
}

TEST_F(EventServiceTest, SendsNothingWhenItMayNot) {
  ASSERT_TRUE(store->SetBoolSetting(store::keys::kUsageStatsEnabled, false).has_value());
  EXPECT_TRUE(Service().Record("app_open").has_value()) << "statistics switched off";

  ASSERT_TRUE(store->SetBoolSetting(store::keys::kUsageStatsEnabled, true).has_value());
  EXPECT_TRUE(Service(nullptr).Record("app_open").has_value()) << "no store";

  config.baseURL = "";
  EXPECT_TRUE(Service().Record("app_open").has_value()) << "no service configured";

  // Restoring the base URL after closing the store leaves the failed setting read as the only
  // reason not to send.
  ASSERT_TRUE(store->Close().has_value());
  config.baseURL = "https://usage.example";
  EXPECT_TRUE(Service().Record("app_open").has_value()) << "the setting cannot be read";

  // The single count covers all four cases above: none of them may reach the client.
  EXPECT_EQ(http.RequestCount(), 0u);
}

// Empty or blank 2xx bodies mean success; otherwise the body is unsealed, and for an error status
// its trimmed text follows "http <status>: ". A 200 body that isn't base64 or has a bad ciphertext
// length fails with the decoder's own message.
TEST_F(EventServiceTest, JudgesTheReplyByStatusAndContent) {
  const struct {
    int status;
    std::string body;
    std::string_view error;  // empty: success
  } cases[] = {
      {204, "", ""},
      {200, " \n", ""},
      {200, Sealed(R"({"ok":true})"), ""},
      {500, "", "event record failed: http 500: "},
      {503, " Service Unavailable\n", "event record failed: http 503: Service Unavailable"},
      {400, Sealed("  bad event  "), "event record failed: http 400: bad event"},
      {200, "not base64", "illegal base64 data at input byte 3"},
      {200, "b2s=", "invalid aes cbc ciphertext length"},
  };
  for (const auto& c : cases) {
    http.Enqueue(SimHttpClient::Reply(c.status, c.body));
    // A new service for each case, answered by the one reply queued just before it.
    auto recorded = Service().Record("app_active");
    if (c.error.empty()) {
      EXPECT_TRUE(recorded.has_value()) << c.status << " " << c.body << ": " << recorded.error().message;
    } else {
      ASSERT_FALSE(recorded.has_value()) << c.status << " " << c.body;
      EXPECT_EQ(recorded.error().message, c.error);
    }
  }
}

// A transport failure's message comes back unchanged, without the "event record failed" prefix.
TEST_F(EventServiceTest, PassesTransportErrorsOn) {
  http.Enqueue(Fail("POST \"https://usage.example/v1/event/record\": Timeout was reached"));
  auto recorded = Service().Record("app_open");
  ASSERT_FALSE(recorded.has_value());
  EXPECT_EQ(recorded.error().message, "POST \"https://usage.example/v1/event/record\": Timeout was reached");
}

}  // namespace
}  // namespace kv::updates
