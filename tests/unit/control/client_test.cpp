#include "control/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "store/settings_keys.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace kv::control {
namespace {

using shell::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

class ClientTest : public ::testing::Test {
 protected:
  // Runs the command line; `answer` stands in for the running program.
  Ran RunCommand(std::vector<const char*> args, std::string input = {}) {
    args.insert(args.begin(), "kelvarine");
    std::ostringstream out;
    std::ostringstream err;
    auto parsed = ParseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    if (const int* code = std::get_if<int>(&parsed)) return {*code, out.str(), err.str()};
    std::istringstream in(input);
    const int code = RunInvocation(std::get<Invocation>(std::move(parsed)), dir.path(),
                                   {.in = in, .out = out, .err = err, .send = [this](std::string_view line) {
                                      sent.emplace_back(line);
                                      return answer(line);
                                    }});
    return {code, out.str(), err.str()};
  }

  static Exchange notRunning(std::string_view) { return {.reach = Reach::NotRunning, .text = "no socket"}; }
  static std::function<Exchange(std::string_view)> replying(const Reply& reply) {
    return [line = EncodeReply(reply)](std::string_view) { return Exchange{.reach = Reach::Answered, .text = line}; };
  }

  testsupport::TempDir dir;
  std::function<Exchange(std::string_view)> answer = notRunning;
  std::vector<std::string> sent;
};

// The database of a program that is still running: its connection stays open
// and its last writes may sit in the write-ahead log.
class WithoutProgramTest : public ClientTest {
 protected:
  void SetUp() override {
    auto opened = store::Store::Open(dir.path());
    ASSERT_TRUE(opened) << opened.error().message;
    writer = std::move(*opened);
    for (const char* text : {"older\nline", "newer"}) ASSERT_TRUE(writer->AddClip(text, store::kSourceWatch, false));
    ASSERT_TRUE(writer->Pin(1, true));
  }

  std::unique_ptr<store::Store> writer;
};

TEST_F(WithoutProgramTest, ReadOnlyCommandsReadTheDatabaseAndChangingOnesExitThree) {
  Ran list = RunCommand({"list"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "2\t-\tnewer\n1\tP\tolder line\n");

  Ran json = RunCommand({"list", "--pinned", "--json"});
  EXPECT_EQ(json.code, 0) << json.err;
  const Json pinned = Json::parse(json.out);
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_EQ(pinned[0]["text"], "older\nline");

  Ran get = RunCommand({"get", "1"});
  EXPECT_EQ(get.out, "older\nline") << "exactly the text";
  EXPECT_EQ(RunCommand({"get", "1", "--newline"}).out, "older\nline\n");
  Ran missing = RunCommand({"get", "7"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "kelvarine: no entry with id 7\n");

  Ran status = RunCommand({"status", "--json"});
  const Json s = Json::parse(status.out);
  EXPECT_EQ(s["running"], false);
  EXPECT_EQ(s["entries"], 2);
  EXPECT_EQ(s["pinned"], 1);

  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
           {"add", "x"}, {"pin", "2"}, {"delete", "1"}, {"toggle"}, {"clear", "--yes"}, {"queue", "on"}}) {
    Ran changed = RunCommand(args);
    EXPECT_EQ(changed.code, 3) << args[0];
    EXPECT_EQ(changed.err, "kelvarine: Kelvarine is not running\n") << args[0];
  }
  auto count = writer->CountHistory("");
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 2) << "nothing written behind the program's back";
  EXPECT_TRUE(writer->AddClip("still writable", store::kSourceWatch, false)) << "the reader holds no lock";
}

TEST_F(ClientTest, WithoutADatabaseStatusStillAnswersAndListIsRefused) {
  Ran status = RunCommand({"status"});
  EXPECT_EQ(status.code, 0);
  EXPECT_THAT(status.out, HasSubstr("running: no\n"));
  Ran list = RunCommand({"list"});
  EXPECT_EQ(list.code, 4);
  EXPECT_THAT(list.err, HasSubstr("cannot read the history"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "clips.db")) << "a look creates nothing";
}

TEST_F(ClientTest, ADatabaseOfAnotherSchemaIsNotRead) {
  {
    auto opened = store::Store::Open(dir.path());
    ASSERT_TRUE(opened);
    ASSERT_TRUE((*opened)->SetStringSetting(store::keys::kSchemaVersion, "999"));
  }
  Ran list = RunCommand({"list"});
  EXPECT_EQ(list.code, 4);
  EXPECT_THAT(list.err, HasSubstr("schema version 999"));
}

TEST_F(ClientTest, RepliesOfTheProgramBecomeOutputAndExitCodes) {
  answer = replying(Success(Json::array({Json{{"id", 3}, {"text", "a\ttab"}, {"pinned", true}, {"secret", true}}})));
  EXPECT_EQ(RunCommand({"list"}).out, "3\tPS\ta tab\n");

  answer = replying(Failure(Status::NotFound, "no entry with id 5"));
  Ran missing = RunCommand({"copy", "5"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "kelvarine: no entry with id 5\n");

  answer = [](std::string_view) { return Exchange{.reach = Reach::Refused, .text = "permission denied"}; };
  Ran refused = RunCommand({"list"});
  EXPECT_EQ(refused.code, 4) << "no access is not \"not running\": no fallback";
  EXPECT_EQ(refused.err, "kelvarine: permission denied\n");

  answer = [](std::string_view) { return Exchange{.reach = Reach::Answered, .text = "ok"}; };
  EXPECT_EQ(RunCommand({"toggle"}).code, 4) << "an answer in another protocol";
}

TEST_F(ClientTest, AddReadsStdinAndRefusesTooMuchWithoutSending) {
  answer = replying(Success(Json{{"id", 9}}));
  Ran added = RunCommand({"add"}, "from\nstdin\n");
  EXPECT_EQ(added.out, "9\n");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(DecodeRequest(sent[0])->args["text"], "from\nstdin\n");

  Ran tooLarge = RunCommand({"add", "-"}, std::string(kMaxRequestBytes + 1, 'x'));
  EXPECT_EQ(tooLarge.code, 4);
  EXPECT_THAT(tooLarge.err, HasSubstr("over"));
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ClientTest, ClearAsksUnlessTold) {
  answer = replying(Success());
  for (const char* reply : {"", "n\n", "no\n"}) {
    Ran declined = RunCommand({"clear"}, reply);
    EXPECT_EQ(declined.code, 4) << reply;
    EXPECT_THAT(declined.err, HasSubstr("pinned ones too? [y/N]"));
  }
  EXPECT_THAT(sent, IsEmpty());
  EXPECT_EQ(RunCommand({"clear", "--keep-pinned"}, "y\n").code, 0);
  EXPECT_EQ(RunCommand({"clear", "--yes"}).code, 0);
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace kv::control
