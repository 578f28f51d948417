#include "control/handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>

#include "scenario/desk.h"

namespace kv::control {
namespace {

using namespace std::chrono_literals;
using scenario::Desk;
using shell::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kSecret[] = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";

class HandlerTest : public ::testing::Test {
 protected:
  // A request line as a command sends it; virtual time runs until the
  // answer is in, as for the page's calls (a paste sleeps on it).
  Reply Send(std::string command, Json args = Json::object()) {
    return SendLine(EncodeRequest({.command = std::move(command), .args = std::move(args)}));
  }

  Reply SendLine(std::string line) {
    std::future<std::string> answer = std::async(std::launch::async, [&] { return handler.HandleLine(line); });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (answer.wait_for(1ms) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > deadline) return Failure(Status::Refused, "test: no answer");
      desk.runner.Advance(10ms);
    }
    auto reply = DecodeReply(answer.get());
    EXPECT_TRUE(reply) << line;
    return reply ? *reply : Reply{};
  }

  Json Must(std::string command, Json args = Json::object()) {
    const std::string name = command;
    Reply reply = Send(std::move(command), std::move(args));
    EXPECT_EQ(reply.status, Status::Ok) << name << ": " << reply.error;
    return reply.result;
  }

  int64_t Add(const std::string& text) {
    const Json added = Must("add", Json{{"text", text}});
    desk.Advance(1s);
    return added.value("id", int64_t{0});
  }

  std::vector<std::string> Texts(Json args = Json::object()) {
    std::vector<std::string> texts;
    for (const Json& entry : Must("list", std::move(args))) texts.push_back(entry["text"]);
    return texts;
  }

  Desk desk;
  int reopened = 0;
  int quits = 0;
  CommandHandler handler{HandlerDeps{.coordinator = desk.coordinator,
                                     .clips = desk.clipService,
                                     .queue = desk.queueService,
                                     .dataDir = desk.dir.path(),
                                     .reopen = [this] { ++reopened; },
                                     .quit = [this] { ++quits; }}};
};

TEST_F(HandlerTest, AddedTextsAreListedNewestFirstWithTheirDocumentedKeys) {
  Must("show");  // list events reach an awake panel only
  Add("first");
  const int64_t second = Add("  second\n");
  EXPECT_THAT(Texts(), ElementsAre("second", "first")) << "stored as a copy is: trimmed";

  const Json entry = Must("list", Json{{"limit", 1}})[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("id", "text", "createdAt", "lastUsedAt", "useCount", "pinned", "secret"));
  EXPECT_EQ(entry["id"], second);
  EXPECT_THAT(entry["createdAt"].get<std::string>(), ::testing::MatchesRegex("....-..-..T..:..:..Z"));
  EXPECT_TRUE(entry["lastUsedAt"].is_null());
  EXPECT_EQ(desk.Delivered("history:added").size(), 2u) << "an open panel reloads";

  EXPECT_THAT(Texts(Json{{"query", "fir"}}), ElementsAre("first"));
  EXPECT_EQ(Send("add", Json{{"text", " \n "}}).status, Status::Refused) << "nothing to keep";
}

TEST_F(HandlerTest, SecretsAreMaskedInListsUnlessRevealedAndExactInGet) {
  const int64_t id = Add(kSecret);
  const Json listed = Must("list")[0];
  EXPECT_TRUE(listed["secret"].get<bool>());
  EXPECT_NE(listed["text"], kSecret);
  EXPECT_EQ(Must("list", Json{{"reveal", true}})[0]["text"], kSecret);
  EXPECT_EQ(Must("get", Json{{"id", id}})["text"], kSecret);
}

TEST_F(HandlerTest, AnUnknownIdIsNotFoundForEveryCommandThatTakesOne) {
  Add("kept");
  for (const char* command : {"get", "copy", "paste", "pin"}) {
    const Reply reply = Send(command, Json{{"id", 999}, {"pinned", true}});
    EXPECT_EQ(reply.status, Status::NotFound) << command;
    EXPECT_EQ(reply.error, "no entry with id 999") << command;
  }
  EXPECT_THAT(Texts(), ElementsAre("kept"));
  EXPECT_EQ(desk.clipboard.Text(), "") << "nothing copied";
}

TEST_F(HandlerTest, DeleteRemovesTheEntriesFoundAndNamesTheMissingOnes) {
  const int64_t a = Add("a");
  Add("b");
  const int64_t c = Add("c");
  const Reply reply = Send("delete", Json{{"ids", {a, 998, c, 999}}});
  EXPECT_EQ(reply.status, Status::NotFound);
  EXPECT_EQ(reply.error, "no entry with id 998, 999");
  EXPECT_THAT(Texts(), ElementsAre("b"));
}

TEST_F(HandlerTest, PinAndClearKeepingThePinned) {
  const int64_t a = Add("a");
  Add("b");
  Must("pin", Json{{"id", a}, {"pinned", true}});
  EXPECT_THAT(Texts(Json{{"pinned", true}}), ElementsAre("a"));
  EXPECT_TRUE(Must("get", Json{{"id", a}})["pinned"].get<bool>());

  Must("clear", Json{{"keepPinned", true}});
  EXPECT_THAT(Texts(), ElementsAre("a"));
  EXPECT_TRUE(desk.shell.Dialogs().empty()) << "the command line asked already";
  Must("clear");
  EXPECT_THAT(Texts(), ElementsAre());
}

TEST_F(HandlerTest, CopyIsTheProgramsOwnWriteAndNotRecordedAgain) {
  const int64_t id = Add("copied back");
  Add("newer");
  Must("copy", Json{{"id", id}});
  EXPECT_EQ(desk.clipboard.Text(), "copied back");
  desk.Advance(1s);
  EXPECT_THAT(Texts(), ElementsAre("newer", "copied back"));
  EXPECT_EQ(Must("get", Json{{"id", id}})["useCount"], 1);
}

TEST_F(HandlerTest, PasteTypesTheEntryIntoTheFocusedApplication) {
  const int64_t id = Add("pasted text");
  Must("paste", Json{{"id", id}});
  EXPECT_EQ(desk.EditorText(), "pasted text");
}

TEST_F(HandlerTest, ExportThenImportRestoresTheHistory) {
  Add("one");
  Add("two");
  const std::string file = (desk.dir.path() / "backup.json").string();
  Must("export", Json{{"file", file}});
  Must("clear");
  const Json imported = Must("import", Json{{"file", file}});
  EXPECT_EQ(imported["imported"], 2);
  EXPECT_THAT(Texts(), ElementsAre("two", "one"));

  std::ofstream(desk.dir.path() / "bad.json") << "{ not json";
  EXPECT_EQ(Send("import", Json{{"file", (desk.dir.path() / "bad.json").string()}}).status, Status::Refused);
  EXPECT_EQ(Send("import", Json{{"file", (desk.dir.path() / "missing.json").string()}}).status, Status::Refused);
  EXPECT_EQ(Send("export", Json{{"file", (desk.dir.path() / "no-dir" / "x.json").string()}}).status, Status::Refused);
}

TEST_F(HandlerTest, QueueCommands) {
  Must("queue", Json{{"action", "add"}, {"text", "next up"}});
  EXPECT_TRUE(desk.queueService.IsEnabled()) << "adding switches queue mode on";
  Must("queue", Json{{"action", "add"}, {"text", kSecret}});
  const Json masked = Must("queue", Json{{"action", "list"}});
  ASSERT_EQ(masked.size(), 2u);
  EXPECT_EQ(masked[0]["content"], "next up");
  EXPECT_NE(masked[1]["content"], kSecret);
  EXPECT_EQ(Must("queue", Json{{"action", "list"}, {"reveal", true}})[1]["content"], kSecret);

  Must("queue", Json{{"action", "clear"}});
  EXPECT_EQ(Must("queue", Json{{"action", "list"}}).size(), 0u);
  Must("queue", Json{{"action", "off"}});
  EXPECT_FALSE(desk.queueService.IsEnabled());
  EXPECT_EQ(Send("queue", Json{{"action", "sideways"}}).status, Status::Refused);
}

TEST_F(HandlerTest, StatusAndTheProgramCommands) {
  Add("a");
  const Json status = Must("status");
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["entries"], 1);
  EXPECT_EQ(status["pinned"], 0);
  EXPECT_EQ(status["dataDir"], desk.dir.path().string());
  EXPECT_EQ(status["queue"]["enabled"], false);

  Must("reopen");
  Must("quit");
  EXPECT_EQ(reopened, 1);
  EXPECT_EQ(quits, 1);
  Must("show");
  EXPECT_TRUE(desk.PanelVisible());
  Must("show");
  EXPECT_TRUE(desk.PanelVisible()) << "showing a shown panel keeps it";
}

TEST_F(HandlerTest, BadRequestsAreRefusedWithoutActing) {
  Add("a");
  struct Case {
    std::string line;
    const char* error;
  };
  const Case cases[] = {
      {R"({"v":1,"command":"format-disk"})", "unknown command: format-disk"},
      {R"({"v":2,"command":"clear"})", "unsupported protocol version"},
      {R"({"v":1,"command":"get","args":{"id":"1"}})", "argument \"id\" has the wrong type"},
      {R"({"v":1,"command":"delete","args":{"ids":1}})", "argument \"ids\" has the wrong type"},
      {R"({"v":1,"command":"pin","args":{"id":1}})", "missing argument \"pinned\""},
      {R"({"v":1,"command":"add","args":{}})", "missing argument \"text\""},
      {"clear", "malformed message"},
  };
  for (const Case& c : cases) {
    const Reply reply = SendLine(c.line);
    EXPECT_EQ(reply.status, Status::Refused) << c.line;
    EXPECT_THAT(reply.error, HasSubstr(c.error)) << c.line;
  }
  EXPECT_THAT(Texts(), ElementsAre("a"));
}

}  // namespace
}  // namespace kv::control
