/*
 * Tests ServiceRegistry, which binds member functions of service objects under "Service.Method"
 * names and calls them with a JSON argument array. Each argument is converted to its parameter
 * type, the return value becomes JSON, and failures become Result errors whose text names the
 * method and argument. Further tests cover duplicate names and raw handlers added with Add, calls
 * racing with binding, and the startup and shutdown hooks that run in the order services were
 * first named.
 */
#include "shell/service_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../../support/log_capture.h"

namespace kv::shell {
namespace {

// A return type with no built-in conversion: the registry serializes it through to_json below.
struct Entry {
  int64_t id = 0;
  std::string text;
};

// The JSON library finds this through argument-dependent lookup because it sits in Entry's
// namespace.
void to_json(Json& j, const Entry& e) { j = Json{{"id", e.id}, {"text", e.text}}; }

struct Filter {
  std::string query;
  bool pinnedOnly = false;
};

// at() throws for a missing key, a wrong type or a non-object. The registry reports that exception
// as an argument error, as the last three Find cases show.
void from_json(const Json& j, Filter& f) {
  j.at("query").get_to(f.query);
  j.at("pinnedOnly").get_to(f.pinnedOnly);
}

// A service with every shape of method the bound services use.
class Notes {
 public:
  // 404 fails with a NotFound error. 500 fails with a plain text full of quotes, brackets and a
  // newline, to show messages cross unaltered.
  Result<Entry> Get(int64_t id) {
    if (id == 404) return Fail(Error::NotFound("clip 404 not found"));
    if (id == 500) return Fail("请为「粘贴队列」设置快捷键 \"Alt+Q\"\n");
    return Entry{id, "note " + std::to_string(id)};
  }
  // An empty Result<> becomes JSON null. lastPin is set only on success, so a test can tell
  // whether Pin was reached.
  Result<> Pin(int64_t id, bool pinned) {
    if (id < 0) return Fail("store not ready");
    lastPin = {id, pinned};
    return {};
  }
  // Returns limit copies whose text gets "*" when pinnedOnly is set, e.g. {"ab", true} with 2
  // gives two {1, "ab*"}.
  Result<std::vector<Entry>> Find(Filter filter, int limit) {
    return std::vector<Entry>(static_cast<size_t>(limit), Entry{1, filter.query + (filter.pinnedOnly ? "*" : "")});
  }
  // A const member returning an optional, where nullopt becomes null.
  std::optional<Entry> Latest(bool any) const { return any ? std::optional(Entry{9, "latest"}) : std::nullopt; }
  int Count() const { return 3; }
  void Clear() { cleared = true; }
  // The uint8_t parameter makes the registry range-check the integer: 4 passes, while 256 and -1
  // fail as out of range.
  double Scale(double value, uint8_t factor) noexcept { return value * factor; }
  std::string Echo(std::string_view text) { return std::string(text); }
  // An optional parameter takes JSON null as nullopt, so the default "zh-CN" is returned.
  Result<std::string> Prefer(std::optional<std::string> language) { return language.value_or("zh-CN"); }

  std::optional<std::pair<int64_t, bool>> lastPin;
  bool cleared = false;
};

class ServiceRegistryTest : public testing::Test {
 protected:
  ServiceRegistryTest() {
    // Service returns a builder, and each chained Method binds one more name under "Notes".
    registry.Service("Notes", notes)
        .Method("Get", &Notes::Get)
        .Method("Pin", &Notes::Pin)
        .Method("Find", &Notes::Find)
        .Method("Latest", &Notes::Latest)
        .Method("Count", &Notes::Count)
        .Method("Clear", &Notes::Clear)
        .Method("Scale", &Notes::Scale)
        .Method("Echo", &Notes::Echo)
        .Method("Prefer", &Notes::Prefer);
  }

  Notes notes;
  ServiceRegistry registry;
};

TEST_F(ServiceRegistryTest, TypedMethodsTakeAndGiveJson) {
  struct Case {
    std::string_view method;
    Json args;
    std::string result;
  };
  const Case cases[] = {
      {"Notes.Get", Json::array({7}), R"({"id":7,"text":"note 7"})"},
      {"Notes.Pin", Json::array({7, true}), "null"},
      {"Notes.Find", Json::parse(R"([{"query":"ab","pinnedOnly":true}, 2])"),
       R"([{"id":1,"text":"ab*"},{"id":1,"text":"ab*"}])"},
      {"Notes.Latest", Json::array({true}), R"({"id":9,"text":"latest"})"},
      {"Notes.Latest", Json::array({false}), "null"},
      {"Notes.Count", Json::array(), "3"},
      {"Notes.Count", Json(), "3"},  // a page may leave out an empty argument list
      {"Notes.Clear", Json::array(), "null"},
      {"Notes.Scale", Json::array({1.5, 4}), "6.0"},
      {"Notes.Scale", Json::array({2, 4}), "8.0"},  // integers are numbers too
      {"Notes.Echo", Json::array({"a\"<b>"}), R"("a\"<b>")"},
      {"Notes.Prefer", Json::array({nullptr}), R"("zh-CN")"},
      {"Notes.Prefer", Json::array({"en-US"}), R"("en-US")"},
  };
  for (const Case& c : cases) {
    // Tags any failure with the method and the dumped arguments, since one loop checks every case.
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    const Result<Json> result = registry.Call(c.method, c.args);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->dump(), c.result);
  }
  // The typed calls really reached Notes: Pin stored its arguments and Clear ran.
  EXPECT_EQ(notes.lastPin, (std::pair<int64_t, bool>{7, true}));
  EXPECT_TRUE(notes.cleared);
}

TEST_F(ServiceRegistryTest, AMethodsErrorCrossesUnchanged) {
  const Result<Json> odd = registry.Call("Notes.Get", Json::array({500}));
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message, "请为「粘贴队列」设置快捷键 \"Alt+Q\"\n");

  const Result<Json> missing = registry.Call("Notes.Get", Json::array({404}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "clip 404 not found");
  // The error's kind survives the crossing, not only its text.
  EXPECT_TRUE(missing.error().IsNotFound());

  const Result<Json> refused = registry.Call("Notes.Pin", Json::array({-1, false}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "store not ready");
}

TEST_F(ServiceRegistryTest, BadCallsFailWithATextNamingTheMethod) {
  struct Case {
    std::string_view method;
    Json args;
    std::string error;
  };
  // Names must match exactly, including case. Count errors say "argument" in the singular for 1,
  // argument positions are 1-based, and UINT64_MAX does not fit the int64_t parameter.
  const Case cases[] = {
      {"Notes.Nope", Json::array(), R"(unknown method "Notes.Nope")"},
      {"Nope", Json::array(), R"(unknown method "Nope")"},
      {"notes.get", Json::array({1}), R"(unknown method "notes.get")"},
      {"Notes.Pin", Json::array({1}), "Notes.Pin: expected 2 arguments, got 1"},
      {"Notes.Get", Json::array({1, 2}), "Notes.Get: expected 1 argument, got 2"},
      {"Notes.Count", Json::array({1}), "Notes.Count: expected 0 arguments, got 1"},
      {"Notes.Get", Json(7), "Notes.Get: arguments must be an array, got number"},
      {"Notes.Get", Json::object({{"id", 7}}), "Notes.Get: arguments must be an array, got object"},
      {"Notes.Get", Json::array({"7"}), "Notes.Get: argument 1: expected integer, got string"},
      {"Notes.Get", Json::array({7.5}), "Notes.Get: argument 1: expected integer, got number"},
      {"Notes.Get", Json::array({nullptr}), "Notes.Get: argument 1: expected integer, got null"},
      {"Notes.Get", Json::array({UINT64_MAX}), "Notes.Get: argument 1: integer out of range"},
      {"Notes.Pin", Json::array({1, 1}), "Notes.Pin: argument 2: expected boolean, got number"},
      {"Notes.Scale", Json::array({1, 256}), "Notes.Scale: argument 2: integer out of range"},
      {"Notes.Scale", Json::array({1, -1}), "Notes.Scale: argument 2: integer out of range"},
      {"Notes.Scale", Json::array({"1", 2}), "Notes.Scale: argument 1: expected number, got string"},
      {"Notes.Echo", Json::array({5}), "Notes.Echo: argument 1: expected string, got number"},
      {"Notes.Prefer", Json::array({false}), "Notes.Prefer: argument 1: expected string, got boolean"},
      {"Notes.Find", Json::parse(R"([{"query":"a"}, 1])"), "Notes.Find: argument 1: key 'pinnedOnly' not found"},
      {"Notes.Find", Json::parse(R"([{"query":1,"pinnedOnly":true}, 1])"),
       "Notes.Find: argument 1: type must be string, but is number"},
      {"Notes.Find", Json::parse(R"([[], 1])"), "Notes.Find: argument 1: cannot use at() with array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    const Result<Json> result = registry.Call(c.method, c.args);
    // The streamed text is evaluated only when the assertion fails, which is exactly when result
    // holds a value to dump.
    ASSERT_FALSE(result) << result->dump();
    EXPECT_EQ(result.error().message, c.error);
  }
  // Even the Pin cases with a valid id were refused before the call, because the argument count or
  // type was wrong.
  EXPECT_FALSE(notes.lastPin) << "a refused call never reaches the service";
}

TEST_F(ServiceRegistryTest, ANameBoundTwiceKeepsItsFirstHandler) {
  // Collects log lines while log is in scope.
  testsupport::LogCapture log;

  // A duplicate name returns false and logs once, and Count keeps answering 3 from the first
  // binding.
  EXPECT_FALSE(registry.Add("Notes", "Count", [](const Json&) -> Result<Json> { return Json(99); }));
  EXPECT_EQ(registry.Call("Notes.Count", Json::array())->dump(), "3");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"shell: method Notes.Count bound twice; keeping the first"});

  // A raw handler gets the argument JSON as is and returns it unchanged.
  EXPECT_TRUE(registry.Add("Other", "Ping", [](const Json& args) -> Result<Json> { return args; }));
  EXPECT_EQ(registry.Call("Other.Ping", Json::array({1}))->dump(), "[1]");
  // Methods lists every bound name sorted, the raw one included.
  EXPECT_EQ(registry.Methods(),
            (std::vector<std::string>{"Notes.Clear", "Notes.Count", "Notes.Echo", "Notes.Find", "Notes.Get",
                                      "Notes.Latest", "Notes.Pin", "Notes.Prefer", "Notes.Scale", "Other.Ping"}));
}

TEST_F(ServiceRegistryTest, AThrowingConversionBecomesAnError) {
  // at(3) on an empty array throws, and Call turns the exception into an error prefixed with the
  // method name.
  registry.Add("Raw", "Throw", [](const Json& args) -> Result<Json> { return args.at(3); });
  const Result<Json> result = registry.Call("Raw.Throw", Json::array());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Raw.Throw: array index 3 is out of range");
}

// Calls from many worker tasks at once, while more methods are being bound.
TEST(ServiceRegistryConcurrency, ConcurrentCallsEachGetTheirOwnResult) {
  // Counter guards total with its own mutex because Add is entered from eight threads at once.
  struct Counter {
    Result<int64_t> Add(int64_t n) {
      std::lock_guard lock(mu);
      total += n;
      return n * 2;
    }
    std::mutex mu;
    int64_t total = 0;
  } counter;
  ServiceRegistry registry;
  registry.Service("Counter", counter).Method("Add", &Counter::Add);

  constexpr int kThreads = 8;
  constexpr int kCalls = 400;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        // Each thread takes its own block of n, t*400+i, so all 3200 values from 0 to 3199 are
        // used once.
        const int64_t n = t * kCalls + i;
        const Result<Json> r = registry.Call("Counter.Add", Json::array({n}));
        // Each caller checks that it got back double its own n, which catches replies crossing
        // between threads.
        if (!r || *r != Json(n * 2)) ++wrong;
      }
    });
  }
  // Binds 200 methods while the calls run, so name lookups race with insertions.
  std::thread binder([&] {
    for (int i = 0; i < 200; ++i) {
      registry.Add("Extra", "M" + std::to_string(i), [i](const Json&) -> Result<Json> { return Json(i); });
    }
  });
  for (auto& th : threads) th.join();
  binder.join();

  EXPECT_EQ(wrong.load(), 0);
  constexpr int64_t n = int64_t{kThreads} * kCalls;
  // The sum of 0..n-1 is n(n-1)/2. With n = 3200 that gives 3200 × 3199 / 2 = 5,118,400, proving
  // every call reached the counter once.
  EXPECT_EQ(counter.total, n * (n - 1) / 2);
  EXPECT_EQ(registry.Call("Extra.M199", Json::array())->dump(), "199");
}

TEST(ServiceLifecycle, StartsInOrderStopsAtAFailureAndShutsDownInReverse) {
  // Empty services: only their lifecycle hooks matter here.
  struct Nothing {} a, b, c;
  std::vector<std::string> calls;
  ServiceRegistry registry;
  registry.Service("AppService", a)
      .OnStartup([&]() -> Result<> {
        calls.push_back("start App");
        return {};
      })
      .OnShutdown([&]() -> Result<> {
        calls.push_back("stop App");
        // A failing shutdown is logged, and the remaining shutdowns are not skipped by it.
        return Fail("database is locked");
      });
  // ClipService takes second place with no hooks yet. Naming it again adds its shutdown hook
  // without moving it, so it stops before AppService.
  registry.Service("ClipService", b);
  registry.Service("UpdateService", c).OnStartup([&]() -> Result<> {
    calls.push_back("start Update");
    return {};
  });
  registry.Service("ClipService", b).OnShutdown([&]() -> Result<> {
    calls.push_back("stop Clip");
    return {};
  });

  // Startups run in registration order, and a service without a startup hook is passed over.
  ASSERT_TRUE(registry.StartServices());
  std::vector<std::string> lines;
  {
    testsupport::LogCapture log;
    registry.ShutdownServices();
    lines = log.Lines();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"start App", "start Update", "stop Clip", "stop App"}))
      << "naming a service again keeps its place";
  EXPECT_EQ(lines, std::vector<std::string>{"shell: AppService shutdown failed: database is locked"});

  calls.clear();
  ServiceRegistry failing;
  failing.Service("AppService", a).OnStartup([&]() -> Result<> {
    calls.push_back("start App");
    // The first failing startup ends StartServices. Its error is prefixed with the service's name,
    // and UpdateService is never started.
    return Fail("open store failed");
  });
  failing.Service("UpdateService", c).OnStartup([&]() -> Result<> {
    calls.push_back("start Update");
    return {};
  });
  const Result<> started = failing.StartServices();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "AppService: open store failed");
  EXPECT_EQ(calls, (std::vector<std::string>{"start App"}));
}

}  // namespace
}  // namespace kv::shell
