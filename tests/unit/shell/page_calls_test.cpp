// The path of a page's call and of an event, end to end on the simulated shell:
// page -> UI thread -> worker task -> service -> reply; bus -> pages.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "applog/applog.h"
#include "base/manual_task_runner.h"
#include "platform/sim/shell.h"
#include "shell/app_events.h"
#include "shell/event_bus.h"
#include "shell/service_registry.h"

namespace kv::shell {
namespace {

// Where records the thread it ran on and fails only for the tag "fail". Wait blocks until release
// is set, so a test can keep a call pending.
class Worker {
 public:
  Result<std::string> Where(std::string tag) {
    ranOn = std::this_thread::get_id();
    if (tag == "fail") return Fail("queue is empty");
    return tag + "!";
  }
  // Wait returns nothing, so its reply is JSON null, as checked at the end of the slow-service
  // test.
  void Wait() { release.get_future().wait(); }

  std::thread::id ranOn;
  std::promise<void> release;
};

class PageCallsTest : public testing::Test {
 protected:
  PageCallsTest() {
    // Binds both members under the "Worker" service, so the page addresses them as "Worker.Where"
    // and "Worker.Wait".
    registry.Service("Worker", worker).Method("Where", &Worker::Where).Method("Wait", &Worker::Wait);
    // The shell hands each page call to a handler the registry builds over runner, which is why
    // the method runs off the UI thread.
    shell.SetPageCallHandler(registry.PageCallHandlerOn(runner));
  }
  // Shutdown runs in the destructor body, before any member is destroyed, so runner stops while
  // shell and worker still exist.
  ~PageCallsTest() override { runner.Shutdown(); }

  // Runs a lambda on the shell's UI thread and blocks until it finishes, returning that thread's
  // id for comparison with worker.ranOn.
  std::thread::id uiThread() {
    std::thread::id id;
    shell.RunOnUIThreadAndWait([&] { id = std::this_thread::get_id(); });
    return id;
  }

  Worker worker;
  ServiceRegistry registry;
  ManualTaskRunner runner;
  platform::sim::SimShell shell;
};

// A successful call returns the method's JSON and runs on neither the UI thread nor the test
// thread. A service failure returns the service's own text. An unbound name returns an error, and
// none of the three throws.
TEST_F(PageCallsTest, ACallRunsOnAWorkerTaskAndRepliesWithJsonOrTheErrorText) {
  // get() blocks the test thread until the reply arrives through the UI thread.
  const Result<Json> ok = shell.CallFromPage("Worker.Where", Json::array({"here"})).get();
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, "here!");
  // ranOn is read only after get() returns, so the write made by the worker task is complete.
  EXPECT_NE(worker.ranOn, uiThread());
  EXPECT_NE(worker.ranOn, std::this_thread::get_id());

  const Result<Json> failed = shell.CallFromPage("Worker.Where", Json::array({"fail"})).get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "queue is empty");

  const Result<Json> unknown = shell.CallFromPage("Worker.Gone", Json::array()).get();
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, R"(unknown method "Worker.Gone")");
}

TEST_F(PageCallsTest, ASlowServiceLeavesTheUIThreadFree) {
  // Wait blocks until release is set, so this future stays pending while the UI thread is probed.
  std::future<Result<Json>> slow = shell.CallFromPage("Worker.Wait", Json::array());
  bool ran = false;
  // The UI thread still runs work while the service is blocked, so the call cannot be occupying
  // it.
  EXPECT_TRUE(shell.RunOnUIThreadAndWait([&] { ran = true; }));
  EXPECT_TRUE(ran);
  // Unblocks Wait, letting the pending call finish so get() returns.
  worker.release.set_value();
  const Result<Json> done = slow.get();
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->is_null());
}

TEST_F(PageCallsTest, ACallAfterShutdownIsStillAnswered) {
  // With runner stopped, the page still gets an answer carrying the shutdown text instead of a
  // future that never resolves.
  runner.Shutdown();
  const Result<Json> late = shell.CallFromPage("Worker.Where", Json::array({"x"})).get();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "shell is shutting down");
}

TEST(PageEvents, TheBusDeliversAcceptedEventsToThePagesInOrder) {
  // Discards applog output for the whole test.
  applog::ScopedRedirect quiet([](std::string_view) {});
  platform::sim::SimShell shell;
  EventBus bus;
  events::RegisterAppEvents(bus);
  // Forwards each event the bus delivers to the simulated pages.
  bus.Subscribe([&shell](const std::string& name, const Json& payload) { shell.EmitToPages(name, payload); });

  bus.Emit(events::kPanelShown, true);
  // A text payload for clip:updated is not delivered and is missing from the expected list, while
  // the integer payload at the end is.
  bus.Emit(events::kClipUpdated, "not an id");
  bus.Emit(events::kHistoryAdded);
  bus.Emit(events::kClipUpdated, 12);

  using platform::sim::PageEvent;
  // Only the accepted events appear, in emit order, and history:added emitted without a payload
  // arrives with null data.
  EXPECT_EQ(shell.PageEvents(), (std::vector<PageEvent>{
                                    {"panel:shown", true}, {"history:added", nullptr}, {"clip:updated", 12}}));
}

}  // namespace
}  // namespace kv::shell
