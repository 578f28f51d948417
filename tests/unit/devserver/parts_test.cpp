// The devserver's pieces: the token, what admits a request, the compressed
// assets, the event frames and streams, and the chord texts of the control API.

#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <httplib.h>

#include "assets/assets.h"
#include "devserver/admission.h"
#include "devserver/compressed_assets.h"
#include "devserver/desk.h"
#include "devserver/event_stream.h"
#include "devserver/token.h"

namespace kv::devserver {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Each of the eight tokens must be 64 lowercase hex characters, and the set catches any two that
// repeat.
TEST(TokenTest, RandomHexAndExactMatchOnly) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto token = NewToken();
    ASSERT_TRUE(token.has_value());
    EXPECT_THAT(*token, MatchesRegex("[0-9a-f]{64}"));
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 8u);

  const std::string token(64, 'a');
  struct Case {
    const char* name;
    std::string expected;
    std::string given;
    bool matches;
  };
  // Only an identical string matches. A prefix, a longer string, a last character that differs and
  // an empty given token are all refused. An empty expected token matches nothing, not even an
  // empty given one.
  for (const Case& c : {Case{"same", token, token, true}, Case{"last character differs", token, token.substr(0, 63) + "b", false},
                        Case{"prefix", token, token.substr(0, 32), false}, Case{"longer", token, token + "a", false},
                        Case{"empty given", token, "", false}, Case{"nothing expected", "", "", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TokenMatches(c.expected, c.given), c.matches);
  }
}

TEST(AdmissionTest, HostTokenSourceAndBodySize) {
  const std::string token(64, 'a');
  constexpr int kPort = 4321;
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::optional<int> refused;
  };
  const httplib::Headers host = {{"Host", "127.0.0.1:4321"}};
  // Headers is a multimap, so insert adds the extra headers next to the copied Host.
  const auto with = [&](std::initializer_list<std::pair<const std::string, std::string>> more) {
    httplib::Headers headers = host;
    headers.insert(more.begin(), more.end());
    return headers;
  };
  const std::string bearer = "Bearer " + token;
  const std::string cookie = "kelvarine_devserver_4321=" + token;
  const auto sized = [&](std::string length) { return with({{"Authorization", bearer}, {"Content-Length", length}}); };
  // The cases show the order of the checks. A bad or missing Host gives 403 even with a valid
  // bearer. The token is judged before the size, so 300 MB without it gives 401, not 413. The
  // cookie admits only the page and the assets, and its name carries the port. Calls are capped at
  // exactly 16777216 bytes, while control routes take more. Unknown routes, reads with a chunked
  // body and a signed length are all refused with 413.
  const Case cases[] = {
      {"call with the header", "POST", "/api/call", with({{"Authorization", bearer}}), std::nullopt},
      {"call with the cookie", "POST", "/api/call", with({{"Cookie", cookie}}), 401},
      {"control with the cookie", "POST", "/control/copy", with({{"Cookie", cookie}}), 401},
      {"page with the cookie", "GET", "/", with({{"Cookie", "x=1; " + cookie}}), std::nullopt},
      {"asset with another port's cookie", "GET", "/assets/app.js",
       with({{"Cookie", "kelvarine_devserver_1=" + token}}), 401},
      {"events with the cookie", "GET", "/api/events", with({{"Cookie", cookie}}), 401},
      {"wrong header token", "POST", "/api/call", with({{"Authorization", "Bearer " + std::string(64, 'b')}}),
       401},
      {"no Host", "POST", "/api/call", {{"Authorization", bearer}}, 403},
      {"rebound host name", "POST", "/api/call", {{"Authorization", bearer}, {"Host", "attacker.example:4321"}}, 403},
      {"call at its cap", "POST", "/api/call", sized("16777216"), std::nullopt},
      {"call over its cap", "POST", "/api/call", sized("16777217"), 413},
      {"control over the call cap", "POST", "/control/copy", sized("16777217"), std::nullopt},
      {"unknown route with a body", "POST", "/upload", sized("1"), 413},
      {"read with a chunked body", "GET", "/control/state",
       with({{"Authorization", bearer}, {"Transfer-Encoding", "chunked"}}), 413},
      {"signed length", "POST", "/api/call", sized("-1"), 413},
      {"body without the token", "POST", "/api/call", with({{"Content-Length", "314572800"}}), 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = c.headers;
    const auto refusal = Admit(req, token, kPort);
    // Only the status of a refusal is compared; nullopt means the request was admitted.
    EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.refused);
  }

  // The query token admits reads only.
  httplib::Request read;
  read.method = "GET";
  read.path = "/control/state";
  read.headers = host;
  read.params.emplace("token", token);
  EXPECT_FALSE(Admit(read, token, kPort).has_value());
  read.method = "POST";
  EXPECT_EQ(Admit(read, token, kPort)->status, 401);
}

TEST(CompressedAssetsTest, BrotliMadeOnceAndDecodesToTheAsset) {
  const assets::Asset* script = assets::FindAsset("/assets/app.js");
  ASSERT_NE(script, nullptr);
  CompressedAssets compressed;
  // Brotli hands back a pointer to text it keeps. The second call must return the same pointer,
  // and the text must be smaller than the asset.
  const std::string* first = compressed.Brotli(*script);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(compressed.Brotli(*script), first) << "the same text, not made again";
  EXPECT_LT(first->size(), script->data.size());

  // The buffer is as large as the original. The decoder writes at most size bytes and stores the
  // real output length back into size, which then trims the buffer.
  std::string decoded(script->data.size(), '\0');
  size_t size = decoded.size();
  ASSERT_EQ(BrotliDecoderDecompress(first->size(), reinterpret_cast<const uint8_t*>(first->data()), &size,
                                    reinterpret_cast<uint8_t*>(decoded.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  decoded.resize(size);
  EXPECT_EQ(decoded, script->data);

  const assets::Asset tiny{"/tiny", "text/plain", "a"};
  // A one-byte asset gains nothing from compression, so no compressed text is made for it.
  EXPECT_EQ(compressed.Brotli(tiny), nullptr) << "nothing to gain";

  // "br" must appear in lowercase, as a whole token and with a nonzero weight. So " BR", "brotli",
  // "br;q=0" and "br;q=0.000" are refused, and "br;q=0.5" is accepted.
  for (const auto& [header, accepts] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"gzip, deflate, br", true}, {"br;q=0.5", true}, {" BR", false}, {"br;q=0", false},
           {"br;q=0.000", false}, {"gzip", false}, {"", false}, {"brotli", false}}) {
    EXPECT_EQ(AcceptsBrotli(header), accepts) << header;
  }
}

TEST(EventStreamTest, FramesAreOneDataLineEach) {
  // A frame is one "data: " line holding {"name","data"}, then a blank line. The newline inside
  // the content is escaped, so the frame stays on one line.
  EXPECT_EQ(EventFrame("history:added", nullptr), "data: {\"name\":\"history:added\",\"data\":null}\n\n");
  EXPECT_EQ(EventFrame("queue:enqueued", {{"id", 3}, {"content", "a\nb"}, {"index", 0}}),
            "data: {\"name\":\"queue:enqueued\",\"data\":{\"id\":3,\"content\":\"a\\nb\",\"index\":0}}\n\n");
  // A clipboard text that is not UTF-8 still makes a frame.
  EXPECT_EQ(EventFrame("queue:pasted", {{"content", std::string("x\xff")}}),
            "data: {\"name\":\"queue:pasted\",\"data\":{\"content\":\"x\xEF\xBF\xBD\"}}\n\n");
}

TEST(EventStreamTest, SubscribersGetEveryFrameUntilClosed) {
  EventStream stream;
  auto first = stream.Subscribe();
  stream.Publish("panel:shown", true);
  auto second = stream.Subscribe();
  stream.Publish("history:added", nullptr);

  // A subscriber gets only frames published after it subscribed. Next joins all pending frames
  // into one text. "" means nothing is pending on an open stream, and nullopt means the stream is
  // closed and drained.
  EXPECT_EQ(first->Next(0ms), EventFrame("panel:shown", true) + EventFrame("history:added", nullptr));
  EXPECT_EQ(second->Next(0ms), EventFrame("history:added", nullptr));
  EXPECT_EQ(first->Next(0ms), "") << "nothing new: an empty text, the stream goes on";

  stream.Unsubscribe(second);
  // Once unsubscribed, a subscriber receives nothing more that is published.
  stream.Publish("clip:updated", 0);
  EXPECT_EQ(second->Next(0ms), "");

  stream.Close();
  EXPECT_EQ(first->Next(0ms), EventFrame("clip:updated", 0)) << "what arrived before the close is delivered";
  EXPECT_EQ(first->Next(0ms), std::nullopt);
  // Subscribing after Close still gives a subscriber, but it reports the end at once.
  EXPECT_EQ(stream.Subscribe()->Next(0ms), std::nullopt);
}

TEST(EventStreamTest, SubscriberThatFallsBehindIsDropped) {
  EventStream stream;
  auto reader = stream.Subscribe();
  auto stalled = stream.Subscribe();
  // The reader drains every 100 publishes, so its backlog stays small. The stalled subscriber
  // keeps all kMaxPending frames, and the publish of -1 pushes it over.
  for (size_t i = 0; i < EventStream::kMaxPending; ++i) {
    stream.Publish("clip:updated", static_cast<int64_t>(i));
    if (i % 100 == 0) {
      ASSERT_TRUE(reader->Next(0ms).has_value());
    }
  }
  stream.Publish("clip:updated", -1);
  ASSERT_TRUE(reader->Next(0ms).has_value());
  // The dropped subscriber gets its backlog once, then nullopt, and nothing published afterwards
  // reaches it.
  EXPECT_TRUE(stalled->Next(0ms).has_value()) << "its backlog is still handed out";
  EXPECT_EQ(stalled->Next(0ms), std::nullopt);
  stream.Publish("clip:updated", -2);
  // The reader drained everything before, so -2 is the only frame waiting for it.
  EXPECT_EQ(reader->Next(0ms), EventFrame("clip:updated", -2));
}

TEST(EventStreamTest, StreamsAreBoundedAndAClosedOneFreesItsPlace) {
  EventStream stream;
  std::vector<std::shared_ptr<EventStream::Subscriber>> open;
  for (size_t i = 0; i < EventStream::kMaxSubscribers; ++i) {
    open.push_back(stream.Subscribe());
    ASSERT_NE(open.back(), nullptr);
  }
  // At kMaxSubscribers, Subscribe returns nullptr; unsubscribing one frees a place at once.
  EXPECT_EQ(stream.Subscribe(), nullptr);
  stream.Unsubscribe(open.back());
  EXPECT_NE(stream.Subscribe(), nullptr);
}

TEST(ChordKeysTest, ModifiersAndKeysInPressingOrder) {
  using namespace platform::vk;
  // Names are separated by "+" and read without regard to case. "ctrl" is an alias for Control,
  // and "Win" gives the left Win key. Keys come back in the order written.
  EXPECT_THAT(*ChordKeys("Control+Shift+V"), ElementsAre(kControl, kShift, kV));
  EXPECT_THAT(*ChordKeys("ctrl+v"), ElementsAre(kControl, kV));
  EXPECT_THAT(*ChordKeys("Win+V"), ElementsAre(kLeftWin, kV));
  EXPECT_THAT(*ChordKeys("Alt"), ElementsAre(kAlt));
  EXPECT_THAT(*ChordKeys("F5"), ElementsAre(0x74));
  // An unknown name is reported by its own spelling, and a blank chord is an error.
  EXPECT_EQ(ChordKeys("Control+Banana").error().message, "unknown key \"Banana\"");
  EXPECT_FALSE(ChordKeys("  ").has_value());
}

}  // namespace
}  // namespace kv::devserver
