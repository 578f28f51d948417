// The routing of one page's calls: services answered later on the UI thread,
// answers that outlive their document or window, and the pseudo-services
// (the envelope and the held events are PageChannel's, tested beside).

#include "shell/page_bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kv::shell {
namespace {

// Records the colour and toggles the maximised flag. Minimise always fails, so a test can see a
// window error passed through as the answer's error text.
class FakeWindow final : public PageWindow {
 public:
  Result<> SetBackgroundColour(Rgba colour) override {
    background = colour;
    return {};
  }
  Result<> Minimise() override { return Fail(std::string("cannot minimise")); }
  Result<> ToggleMaximise() override {
    maximised = !maximised;
    return {};
  }
  bool IsMaximised() const override { return maximised; }
  Result<> ClosePage() override { return {}; }

  Rgba background;
  bool maximised = false;
};

// Records every URL it is asked to open, instead of opening it.
class FakeSystem final : public platform::SystemPort {
 public:
  std::string Description() override { return "test"; }
  Result<> OpenURL(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
  std::vector<std::string> opened;
};

class PageBridgeTest : public testing::Test {
 protected:
  PageBridgeTest() {
    // send parses each outgoing message so the tests compare Json values. post only queues the
    // callback, standing in for the UI thread until runPosted runs the queue.
    bridge = PageBridge::Create({.send = [this](std::string m) { sent.push_back(Json::parse(m)); },
                                 .post = [this](std::function<void()> fn) { posted.push_back(std::move(fn)); },
                                 .window = &window,
                                 .system = &system,
                                 .platformName = "windows"});
    // Stands in for the real services. It records "Service.Method" with its args and keeps each
    // reply, so a test decides when, and in what order, answers arrive.
    services = [this](std::string method, Json args, PageCallReply reply) {
      calls.push_back({std::move(method), std::move(args)});
      replies.push_back(std::move(reply));
    };
  }

  void call(int id, std::string_view service, std::string_view method, Json args = Json::array()) {
    bridge->Receive(Json{{"type", "call"}, {"id", id}, {"service", service}, {"method", method}, {"args", args}}.dump(),
                    services);
  }

  void runPosted() {
    // std::exchange empties posted before running it, so a callback that posts again lands in the
    // next batch instead of growing the vector being iterated.
    for (auto& fn : std::exchange(posted, {})) fn();
  }

  static Json event(std::string_view name, Json data) { return {{"type", "event"}, {"name", name}, {"data", data}}; }
  static Json result(int id, Json value) { return {{"type", "result"}, {"id", id}, {"result", value}}; }
  static Json error(int id, std::string_view text) { return {{"type", "result"}, {"id", id}, {"error", text}}; }

  FakeWindow window;
  FakeSystem system;
  std::shared_ptr<PageBridge> bridge;
  PageCallHandler services;
  std::vector<Json> sent;
  std::vector<std::function<void()>> posted;
  std::vector<std::pair<std::string, Json>> calls;
  std::vector<PageCallReply> replies;
};

TEST_F(PageBridgeTest, EventsWaitForThePagesFirstCallThenFlowAtOnce) {
  // Events sent before the page's first call are held, not sent.
  bridge->Emit("history:added", nullptr);
  bridge->Emit("panel:shown", true);
  EXPECT_TRUE(sent.empty());

  call(1, "ClipService", "ListHistory", Json::array({0, 30, ""}));
  // The first call releases the held events, in order, before the call is forwarded with service
  // and method joined by a dot.
  EXPECT_EQ(sent, (std::vector<Json>{event("history:added", nullptr), event("panel:shown", true)}));
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].first, "ClipService.ListHistory");
  EXPECT_EQ(calls[0].second, Json::array({0, 30, ""}));

  bridge->Emit("queue:changed", Json::array());
  EXPECT_EQ(sent.back(), event("queue:changed", Json::array()));
}

TEST_F(PageBridgeTest, AnswersArriveOnTheUiThreadInTheEnvelopeInAnyOrder) {
  call(1, "ClipService", "Pin", Json::array({4, true}));
  call(2, "QueueService", "Enable", Json::array({true}));
  // The replies are given out of call order. Each answer is posted rather than sent directly.
  replies[1](Fail(std::string("queue is empty")));
  replies[0](Json(nullptr));
  EXPECT_TRUE(sent.empty()) << "answers are sent from the UI thread only";

  runPosted();
  // The sent order follows the reply order, not the call order, and a failure becomes the error
  // field.
  EXPECT_EQ(sent, (std::vector<Json>{error(2, "queue is empty"), result(1, nullptr)}));
}

TEST_F(PageBridgeTest, ANewDocumentWaitsAgainAndNeverGetsTheOldDocumentsAnswers) {
  call(1, "ClipService", "ListHistory");
  // PageLoading starts a new document. The old document's pending answer is dropped, and events
  // are held again until the new page calls.
  bridge->PageLoading();
  replies[0](Json::object());
  bridge->Emit("history:added", nullptr);
  runPosted();
  EXPECT_TRUE(sent.empty());

  call(1, "ClipService", "ListHistory");
  replies[1](Json("fresh"));
  runPosted();
  // The held event is released by the new call, and the answer follows after runPosted. Reusing id
  // 1 does not bring back the old answer.
  EXPECT_EQ(sent, (std::vector<Json>{event("history:added", nullptr), result(1, "fresh")}));
}

TEST_F(PageBridgeTest, AnAnswerAfterTheWindowWentIsDropped) {
  call(1, "ClipService", "ListHistory");
  // The reply outlives the bridge. Calling it afterwards must lead to nothing being sent.
  bridge.reset();
  replies[0](Json::object());
  runPosted();
  EXPECT_TRUE(sent.empty());
}

TEST_F(PageBridgeTest, WithoutServicesACallIsAnsweredWithAnError) {
  // With a null handler, the call is answered at once with an error and nothing is posted.
  bridge->Receive(R"({"type":"call","id":5,"service":"A","method":"B"})", nullptr);
  EXPECT_EQ(sent, std::vector<Json>{error(5, "bridge: no services")});
}

TEST_F(PageBridgeTest, ShellAndWindowCallsAreAnsweredByTheShellAtOnce) {
  struct Case {
    std::string service, method;
    Json args;
    Json expected;  // the answer message without type and id
  };
  // Shell and Window calls are handled inside the bridge, so sent.back() holds the answer right
  // after each call. Bad arguments give errors prefixed with the method name, such as a component
  // of 256 or only three components.
  const std::vector<Case> cases = {
      {"Shell", "Platform", Json::array(), {{"result", "windows"}}},
      {"Shell", "OpenURL", Json::array({"https://example.org/a b"}), {{"result", nullptr}}},
      {"Shell", "OpenURL", Json::array({1}), {{"error", "Shell.OpenURL: expected one URL"}}},
      {"Shell", "Exit", Json::array(), {{"error", "unknown method \"Shell.Exit\""}}},
      {"Window", "SetBackgroundColour", Json::array({30, 30, 32, 255}), {{"result", nullptr}}},
      {"Window", "SetBackgroundColour", Json::array({30, 30, 256, 255}),
       {{"error", "Window.SetBackgroundColour: components are 0-255"}}},
      {"Window", "SetBackgroundColour", Json::array({1, 2, 3}),
       {{"error", "Window.SetBackgroundColour: expected r, g, b, a"}}},
      {"Window", "ToggleMaximise", Json::array(), {{"result", nullptr}}},
      {"Window", "IsMaximised", Json::array(), {{"result", true}}},
      {"Window", "Minimise", Json::array(), {{"error", "cannot minimise"}}},
      {"Window", "Move", Json::array(), {{"error", "unknown method \"Window.Move\""}}},
  };
  int id = 0;
  for (const Case& c : cases) {
    call(++id, c.service, c.method, c.args);
    Json expected = {{"type", "result"}, {"id", id}};
    expected.update(c.expected);
    EXPECT_EQ(sent.back(), expected) << c.service << "." << c.method;
  }
  // No Shell or Window call reached the service handler.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(system.opened, std::vector<std::string>{"https://example.org/a b"});
  // The later invalid colour calls left the first, valid colour in place.
  EXPECT_EQ(window.background, (Rgba{30, 30, 32, 255}));
}

}  // namespace
}  // namespace kv::shell
