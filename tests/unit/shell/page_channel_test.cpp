/*
 * Tests PageChannel, which turns page messages into calls, answers them and sends events, all
 * through one send callback. The fixture parses every outgoing text back into JSON, so messages
 * compare structurally. Events emitted before the page's first well-formed call are held and
 * flushed in order when that call is read. Reset makes a new document wait for its own first call.
 * Malformed messages are refused silently, but a call with a lone UTF-16 surrogate gets an error
 * reply.
 */
#include "shell/page_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

namespace kv::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PageChannelTest : public testing::Test {
 protected:
  std::vector<Json> sent;
  // Each outgoing message is parsed with Json::parse, so a send of text that isn't JSON would
  // throw inside the test.
  PageChannel channel{[this](std::string message) { sent.push_back(Json::parse(message)); }};
};

TEST_F(PageChannelTest, HoldsEventsUntilThePageFirstCallsThenDeliversThemInOrder) {
  channel.Emit("panel:shown", true);
  channel.Emit("history:added", nullptr);
  // Before any call, Emit queues instead of sending.
  EXPECT_THAT(sent, IsEmpty());

  // Reading the first valid call flushes both held events. The event emitted right after goes out
  // directly, behind them.
  auto call = channel.Read(R"({"type":"call","id":1,"service":"Shell","method":"Platform","args":[]})");
  ASSERT_TRUE(call.has_value());
  channel.Emit("queue:changed", Json::array());

  EXPECT_THAT(sent, ElementsAre(Json::parse(R"({"type":"event","name":"panel:shown","data":true})"),
                                Json::parse(R"({"type":"event","name":"history:added","data":null})"),
                                Json::parse(R"({"type":"event","name":"queue:changed","data":[]})")));
}

TEST_F(PageChannelTest, ANewDocumentWaitsForItsOwnFirstCall) {
  ASSERT_TRUE(channel.Read(R"({"type":"call","id":1,"service":"S","method":"M"})").has_value());
  // Reset returns the channel to waiting, so the next Emit is held again even though a call was
  // read before.
  channel.Reset();
  channel.Emit("panel:shown", false);
  EXPECT_THAT(sent, IsEmpty());
  // This call carries no args member and is still accepted.
  ASSERT_TRUE(channel.Read(R"({"type":"call","id":1,"service":"S","method":"M"})").has_value());
  // Exactly the one held event is flushed by the new document's first call.
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PageChannelTest, ReadsTheCallWithItsArgumentsOrAnEmptyArray) {
  auto call = channel.Read(R"({"type":"call","id":7,"service":"ClipService","method":"ListHistory","args":[0,30,""]})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->service, "ClipService");
  EXPECT_EQ(call->method, "ListHistory");
  EXPECT_EQ(call->args, Json::parse(R"([0,30,""])"));

  // An args of null is read as an empty array.
  auto bare = channel.Read(R"({"type":"call","id":8,"service":"Shell","method":"Platform","args":null})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->args, Json::array());
}

TEST_F(PageChannelTest, RejectsMessagesThatAreNoWellFormedCall) {
  // Each case breaks one rule: not JSON, not an object, a type other than "call", no id, id 0, id
  // as a string, no service, or args that is an object.
  const char* cases[] = {
      "not json",
      "[1,2]",
      R"({"type":"result","id":1,"service":"S","method":"M"})",
      R"({"type":"call","service":"S","method":"M"})",
      R"({"type":"call","id":0,"service":"S","method":"M"})",
      R"({"type":"call","id":"1","service":"S","method":"M"})",
      R"({"type":"call","id":1,"method":"M"})",
      R"({"type":"call","id":1,"service":"S","method":"M","args":{"a":1}})",
  };
  for (const char* message : cases) {
    EXPECT_FALSE(channel.Read(message).has_value()) << message;
  }
  channel.Emit("panel:shown", true);
  // A refused message leaves the channel waiting.
  EXPECT_THAT(sent, IsEmpty()) << "a rejected message does not make the page ready";
}

// JSON.stringify escapes a lone surrogate, which no JSON reader takes: the
// call is refused with an answer instead of leaving the page waiting.
TEST_F(PageChannelTest, ACallWithALoneSurrogateIsAnsweredWithAnError) {
  const struct {
    const char* what;
    const char* text;  // the JSON text of the call's search argument
  } cases[] = {
      {"lone high half", R"("a\ud83d")"},
      {"lone low half", R"("\ude00b")"},
      {"halves in the wrong order", R"("\ude00\ud83d")"},
      {"high half before a plain escape", R"("\ud83d\n")"},
  };
  // The id is incremented before formatting, so each case sends a distinct id and the expected
  // reply carries that same id.
  int64_t id = 10;
  for (const auto& c : cases) {
    sent.clear();
    const std::string message =
        fmt::format(R"({{"type":"call","id":{},"service":"ClipService","method":"ListHistory","args":[0,30,{}]}})",
                    ++id, c.text);
    // Read yields no call but answers with an error result for the call's id, so the page's
    // pending call resolves.
    EXPECT_FALSE(channel.Read(message).has_value()) << c.what;
    EXPECT_THAT(sent, ElementsAre(Json{{"type", "result"}, {"id", id},
                                       {"error", "bridge: a text holds a lone UTF-16 surrogate"}}))
        << c.what;
  }

  sent.clear();
  // A high half followed by a low half is one code point. The doubled backslash makes the JSON
  // text a literal backslash followed by "ud83d", so no escape is read there.
  auto paired = channel.Read(R"({"type":"call","id":20,"service":"S","method":"M","args":["\ud83d\ude00 \\ud83d"]})");
  ASSERT_TRUE(paired.has_value()) << "a pair, and an escaped backslash before u, are no lone surrogates";
  // The pair decodes to one character, and the escaped text stays as a literal backslash and five
  // letters.
  EXPECT_EQ(paired->args, Json::array({"\U0001F600 \\ud83d"}));
  // A lone surrogate in a message that isn't a call is refused without any reply.
  EXPECT_FALSE(channel.Read(R"({"type":"event","id":3,"x":"\ud83d"})").has_value());
  EXPECT_THAT(sent, IsEmpty()) << "only a call is answered";
}

TEST_F(PageChannelTest, AnswersWithTheResultOrTheErrorText) {
  // A value is sent under "result" and a failure under "error" with its message, each with the
  // given id. A non-ASCII message passes through unchanged.
  channel.Answer(3, Json::parse(R"({"list":[],"hasMore":false})"));
  channel.Answer(4, Fail(std::string("数据库未打开")));
  EXPECT_THAT(sent, ElementsAre(Json::parse(R"({"type":"result","id":3,"result":{"list":[],"hasMore":false}})"),
                                Json::parse(R"({"type":"result","id":4,"error":"数据库未打开"})")));
  // ReceiveScript wraps the JSON text as the argument of the page's receive function, ending with
  // a semicolon.
  EXPECT_EQ(ReceiveScript(R"({"a":1})"), R"(window.__kelvarine.receive({"a":1});)");
}

}  // namespace
}  // namespace kv::shell
