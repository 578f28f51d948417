#include "control/protocol.h"

#include <gtest/gtest.h>

namespace kv::control {
namespace {

TEST(ProtocolTest, RequestsRoundTripAndBadOnesAreRefusedWithTheirReason) {
  const Request pin{.command = "pin", .args = shell::Json{{"id", 42}, {"pinned", true}}};
  auto decoded = DecodeRequest(EncodeRequest(pin));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->command, "pin");
  EXPECT_EQ(decoded->args, pin.args);

  struct Case {
    const char* line;
    const char* error;
  };
  const Case refused[] = {
      {"", "malformed message"},
      {"reopen", "malformed message"},  // the line older programs sent
      {"[1,2]", "malformed message"},
      {R"({"v":1,"command":"list","args":{)", "malformed message"},
      {R"({"command":"list"})", "unsupported protocol version (this program speaks 1)"},
      {R"({"v":2,"command":"list"})", "unsupported protocol version (this program speaks 1)"},
      {R"({"v":"1","command":"list"})", "unsupported protocol version (this program speaks 1)"},
      {R"({"v":1})", "malformed message"},
      {R"({"v":1,"command":7})", "malformed message"},
      {R"({"v":1,"command":"list","args":[1]})", "malformed message"},
  };
  for (const Case& c : refused) {
    auto request = DecodeRequest(c.line);
    ASSERT_FALSE(request) << c.line;
    EXPECT_EQ(request.error().message, c.error) << c.line;
  }
}

TEST(ProtocolTest, RepliesCarryTheExitCodeAndSurviveBrokenText) {
  auto ok = DecodeReply(EncodeReply(Success(shell::Json{{"id", 1}})));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, Status::Ok);
  EXPECT_EQ(ok->result["id"], 1);

  auto missing = DecodeReply(EncodeReply(FailureOf(Error::NotFound("no entry with id 9"))));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, Status::NotFound);
  EXPECT_EQ(missing->error, "no entry with id 9");
  EXPECT_EQ(DecodeReply(EncodeReply(FailureOf(Error{"disk full"})))->status, Status::Refused);

  // Text that is not UTF-8 must not cost the whole answer.
  auto broken = DecodeReply(EncodeReply(Success(shell::Json{{"text", std::string("a\xff" "b")}})));
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->result["text"], "a\xEF\xBF\xBD" "b");

  for (const char* line : {R"({"v":1,"status":9})", R"({"v":1,"status":-1})", R"({"v":1})", "ok"}) {
    EXPECT_FALSE(DecodeReply(line)) << line;
  }
}

}  // namespace
}  // namespace kv::control
