#include "shell/page_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PageChannelTest : public testing::Test {
 protected:
  std::vector<Json> sent;
  PageChannel channel{[this](std::string message) { sent.push_back(Json::parse(message)); }};
};

TEST_F(PageChannelTest, HoldsEventsUntilThePageFirstCallsThenDeliversThemInOrder) {
  channel.Emit("panel:shown", true);
  channel.Emit("history:added", nullptr);
  EXPECT_THAT(sent, IsEmpty());

  auto call = channel.Read(R"({"type":"call","id":1,"service":"Shell","method":"Platform","args":[]})");
  ASSERT_TRUE(call.has_value());
  channel.Emit("queue:changed", Json::array());

  EXPECT_THAT(sent, ElementsAre(Json::parse(R"({"type":"event","name":"panel:shown","data":true})"),
                                Json::parse(R"({"type":"event","name":"history:added","data":null})"),
                                Json::parse(R"({"type":"event","name":"queue:changed","data":[]})")));
}

TEST_F(PageChannelTest, ANewDocumentWaitsForItsOwnFirstCall) {
  ASSERT_TRUE(channel.Read(R"({"type":"call","id":1,"service":"S","method":"M"})").has_value());
  channel.Reset();
  channel.Emit("panel:shown", false);
  EXPECT_THAT(sent, IsEmpty());
  ASSERT_TRUE(channel.Read(R"({"type":"call","id":1,"service":"S","method":"M"})").has_value());
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PageChannelTest, ReadsTheCallWithItsArgumentsOrAnEmptyArray) {
  auto call = channel.Read(R"({"type":"call","id":7,"service":"ClipService","method":"ListHistory","args":[0,30,""]})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->service, "ClipService");
  EXPECT_EQ(call->method, "ListHistory");
  EXPECT_EQ(call->args, Json::parse(R"([0,30,""])"));

  auto bare = channel.Read(R"({"type":"call","id":8,"service":"Shell","method":"Platform","args":null})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->args, Json::array());
}

TEST_F(PageChannelTest, RejectsMessagesThatAreNoWellFormedCall) {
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
  EXPECT_THAT(sent, IsEmpty()) << "a rejected message does not make the page ready";
}

TEST_F(PageChannelTest, AnswersWithTheResultOrTheErrorText) {
  channel.Answer(3, Json::parse(R"({"list":[],"hasMore":false})"));
  channel.Answer(4, Fail(std::string("数据库未打开")));
  EXPECT_THAT(sent, ElementsAre(Json::parse(R"({"type":"result","id":3,"result":{"list":[],"hasMore":false}})"),
                                Json::parse(R"({"type":"result","id":4,"error":"数据库未打开"})")));
  EXPECT_EQ(ReceiveScript(R"({"a":1})"), R"(window.__kelvarine.receive({"a":1});)");
}

}  // namespace
}  // namespace kv::shell
