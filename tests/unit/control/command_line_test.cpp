#include "control/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kv::control {
namespace {

using ::testing::HasSubstr;

struct Parse {
  std::variant<Invocation, int> result;
  std::string out;
  std::string err;
};

Parse parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kelvarine");
  std::ostringstream out;
  std::ostringstream err;
  auto result = ParseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
  return {std::move(result), out.str(), err.str()};
}

std::string joined(const std::vector<const char*>& args) {
  std::string s;
  for (const char* a : args) s += std::string(a) + " ";
  return s;
}

TEST(CommandLineTest, ArgumentErrorsAreUsageErrorsThatSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  const Case cases[] = {
      {{"frobnicate"}, "The following argument was not expected: frobnicate"},
      {{"get"}, "ID is required"},
      {{"get", "abc"}, "ID"},
      {{"get", "0"}, "ID"},
      {{"get", "-3"}, "ID"},
      {{"pin", "1", "2"}, "The following argument was not expected: 2"},
      {{"delete"}, "ID is required"},
      {{"delete", "4", "x"}, "ID"},
      {{"list", "--limit", "0"}, "--limit"},
      {{"list", "--limit", "many"}, "--limit"},
      {{"list", "--limit"}, "--limit"},
      {{"list", "--pinned=maybe"}, "--pinned"},
      {{"search"}, "TEXT is required"},
      {{"export"}, "FILE is required"},
      {{"import"}, "FILE is required"},
      {{"queue"}, "A subcommand is required"},
      {{"queue", "sideways"}, "A subcommand is required"},
      {{"queue", "add"}, "TEXT is required"},
      {{"clear", "--force"}, "--force"},
      {{"--data-dir"}, "--data-dir"},
      {{"toggle", "now"}, "The following argument was not expected: now"},
      {{"list", "status"}, "The following argument was not expected: status"},
  };
  for (const Case& c : cases) {
    const Parse p = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<int>(p.result)) << joined(c.args);
    EXPECT_EQ(std::get<int>(p.result), 1) << joined(c.args);
    EXPECT_THAT(p.err, HasSubstr(c.message)) << joined(c.args);
    EXPECT_THAT(p.err, HasSubstr("Run with --help")) << joined(c.args);
    EXPECT_EQ(p.out, "") << joined(c.args);
  }
}

TEST(CommandLineTest, CommandsBecomeTheirRequests) {
  struct Case {
    std::vector<const char*> args;
    const char* request;  // EncodeRequest of the invocation's request
  };
  const Case cases[] = {
      {{"toggle"}, R"({"v":1,"command":"toggle","args":{}})"},
      {{"list"}, R"({"v":1,"command":"list","args":{"limit":50,"pinned":false,"reveal":false}})"},
      {{"list", "--limit", "3", "--pinned", "--reveal"},
       R"({"v":1,"command":"list","args":{"limit":3,"pinned":true,"reveal":true}})"},
      {{"search", "two words", "--limit", "7"},
       R"({"v":1,"command":"list","args":{"limit":7,"query":"two words","reveal":false}})"},
      {{"get", "12"}, R"({"v":1,"command":"get","args":{"id":12}})"},
      {{"unpin", "5"}, R"({"v":1,"command":"pin","args":{"pinned":false,"id":5}})"},
      {{"delete", "1", "2", "3"}, R"({"v":1,"command":"delete","args":{"ids":[1,2,3]}})"},
      {{"clear", "--keep-pinned", "--yes"}, R"({"v":1,"command":"clear","args":{"keepPinned":true}})"},
      {{"queue", "add", "next"}, R"({"v":1,"command":"queue","args":{"action":"add","text":"next"}})"},
      {{"queue", "off"}, R"({"v":1,"command":"queue","args":{"action":"off"}})"},
      {{"add", "a text"}, R"({"v":1,"command":"add","args":{"text":"a text"}})"},
  };
  for (const Case& c : cases) {
    const Parse p = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<Invocation>(p.result)) << joined(c.args) << p.err;
    const Invocation& inv = std::get<Invocation>(p.result);
    ASSERT_TRUE(inv.request) << joined(c.args);
    EXPECT_EQ(EncodeRequest(*inv.request), c.request) << joined(c.args);
  }
}

TEST(CommandLineTest, OptionsThatShapeTheRun) {
  const Parse start = parse({"--data-dir", "rel/dir"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(start.result));
  const Invocation& inv = std::get<Invocation>(start.result);
  EXPECT_FALSE(inv.request) << "no command starts the program";
  ASSERT_TRUE(inv.dataDir);
  EXPECT_TRUE(inv.dataDir->is_absolute()) << "a command's cwd is not the program's";

  const Parse late = parse({"status", "--json", "--data-dir", "/d"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(late.result)) << late.err;
  EXPECT_EQ(std::get<Invocation>(late.result).dataDir, std::filesystem::path("/d"));
  EXPECT_TRUE(std::get<Invocation>(late.result).json);

  for (const char* from : std::initializer_list<const char*>{"-", nullptr}) {
    const Parse add = from ? parse({"add", from}) : parse({"add"});
    ASSERT_TRUE(std::holds_alternative<Invocation>(add.result));
    EXPECT_TRUE(std::get<Invocation>(add.result).readStdin) << (from ? from : "(none)");
  }

  const Parse file = parse({"export", "out.json"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(file.result));
  EXPECT_TRUE(std::filesystem::path(std::get<Invocation>(file.result).request->args["file"].get<std::string>()).is_absolute());

  const Parse clear = parse({"clear"});
  EXPECT_FALSE(std::get<Invocation>(clear.result).confirmed);
}

TEST(CommandLineTest, HelpNamesTheExitCodesAndExitsZero) {
  for (const std::vector<const char*>& args : {std::vector<const char*>{"--help"}, {"list", "--help"}}) {
    const Parse p = parse(args);
    ASSERT_TRUE(std::holds_alternative<int>(p.result)) << joined(args);
    EXPECT_EQ(std::get<int>(p.result), 0);
    EXPECT_THAT(p.out, HasSubstr("Exit codes")) << joined(args);
    EXPECT_EQ(p.err, "");
  }
  EXPECT_THAT(parse({"list", "--help"}).out, HasSubstr("--pinned"));
}

}  // namespace
}  // namespace kv::control
