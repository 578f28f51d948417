// The search box's filters: how a text splits, and what each filter
// finds through the store, alone and with words.
#include "store/query.h"

#include <ctime>

#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;

constexpr int64_t kNow = 1'700'000'000;

TEST(ParseQuery, SplitsWordsFiltersAndAPattern) {
  struct Case {
    const char* text;
    const char* words;
    QueryFilters filters;
    std::optional<std::string> pattern;
  };
  const Case cases[] = {
      {"plain words", "plain words", {}, std::nullopt},
      {"app:Code fix", "fix", {.apps = {"code"}}, std::nullopt},
      {"APP:Überall", "", {.apps = {"uberall"}}, std::nullopt},
      {"is:pinned is:SECRET x", "x", {.pinned = true, .secret = true}, std::nullopt},
      {"type:text", "", {}, std::nullopt},
      {"type:image", "", {.images = true}, std::nullopt},
      {"after:today before:today", "", {.after = LocalMidnight(kNow, 0), .before = LocalMidnight(kNow, 0)}, {}},
      {"after:yesterday after:7d", "", {.after = LocalMidnight(kNow, 1)}, std::nullopt},  // the narrower bound
      {"before:7d before:yesterday", "", {.before = LocalMidnight(kNow, 7)}, std::nullopt},
      // Unknown names and values, and incomplete filters, are words.
      {"is:pinnedx foo:bar app: :x after:2024-13-01 after:soon before:-1d", "is:pinnedx foo:bar app: :x after:2024-13-01 after:soon before:-1d", {}, {}},
      {"/fo+ bar/ app:x", "", {.apps = {"x"}}, "fo+ bar"},
      {"a /b/ c", "a c", {}, "b"},
      {"/", "/", {}, std::nullopt},
      {"//", "", {}, ""},
      {"/usr/bin", "/usr/bin", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const ParsedQuery parsed = ParseQuery(c.text, kNow);
    EXPECT_EQ(parsed.words, c.words) << c.text;
    EXPECT_TRUE(parsed.filters == c.filters) << c.text;
    EXPECT_EQ(parsed.pattern, c.pattern) << c.text;
  }
}

TEST(ParseQuery, DatesAreLocalMidnights) {
  const int64_t today = LocalMidnight(kNow, 0);
  EXPECT_LE(today, kNow);
  EXPECT_GT(today, kNow - 86'400 - 3'600);
  EXPECT_LT(LocalMidnight(kNow, 1), today);
  EXPECT_EQ(ParseQuery("after:1d", kNow).filters.after, LocalMidnight(kNow, 1));
  // A written date is that day's midnight in the local zone.
  const auto written = ParseQuery("after:2023-11-14", kNow).filters.after;
  ASSERT_TRUE(written);
  std::tm tm{};
  const auto t = static_cast<std::time_t>(*written);
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  EXPECT_EQ(tm.tm_year + 1900, 2023);
  EXPECT_EQ(tm.tm_mon + 1, 11);
  EXPECT_EQ(tm.tm_mday, 14);
  EXPECT_EQ(tm.tm_hour, 0);
  EXPECT_EQ(tm.tm_min, 0);
}

class FilterTest : public StoreTest {
 protected:
  // At one in the morning of the day `daysBack` days before the test's today.
  void AddOn(int daysBack, const char* text, const char* app, bool sensitive = false) {
    clock.SetUnix(LocalMidnight(kNow, daysBack) + 3'600 + ++added_);
    ASSERT_TRUE(store->AddClip(text, kSourceWatch, sensitive, app));
  }
  int added_ = 0;
};

TEST_F(FilterTest, FiltersAloneAndWithWords) {
  for (int others = 0; others < 300; ++others) AddOn(30, ("filler " + std::to_string(others)).c_str(), "Other");
  AddOn(10, "alpha from code", "Code");
  AddOn(3, "beta from firefox", "firefox");
  AddOn(1, "gamma secret", "firefox", true);
  AddOn(0, "alpha today", "");
  ASSERT_TRUE(store->Pin(store->ListHistory(0, 1, "beta")->front().ID, true));
  clock.SetUnix(LocalMidnight(kNow, 0) + 7'200);
  char written[16];
  const auto threeDaysBack = static_cast<std::time_t>(LocalMidnight(kNow, 3));
  std::strftime(written, sizeof written, "%Y-%m-%d", std::localtime(&threeDaysBack));

  struct Case {
    std::string filter;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"app:code", {"alpha from code"}},
      {"app:FIREFOX", {"gamma secret", "beta from firefox"}},
      {"app:fire alpha", {}},
      {"app:fire app:code", {}},  // every app: filter must hold
      {"app:nothing", {}},
      {"is:pinned", {"beta from firefox"}},
      {"is:secret", {"gamma secret"}},
      {"IS:PINNED beta", {"beta from firefox"}},
      {"ga is:secret", {"gamma secret"}},  // a short word
      {"type:text alpha", {"alpha today", "alpha from code"}},
      {"type:image", {}},
      {"after:today", {"alpha today"}},
      {"after:yesterday", {"alpha today", "gamma secret"}},
      {"before:yesterday from", {"beta from firefox", "alpha from code"}},
      {"after:7d before:today", {"gamma secret", "beta from firefox"}},
      {"after:" + std::string(written), {"alpha today", "gamma secret", "beta from firefox"}},
      {"is:unknown", {}},  // a word no clip holds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(History(c.filter), c.want) << c.filter;
    EXPECT_EQ(*store->CountHistory(c.filter), std::ssize(c.want)) << c.filter;
    EXPECT_EQ(*store->CountHistory(c.filter, 1), std::min<int64_t>(1, std::ssize(c.want))) << c.filter;
  }
  EXPECT_EQ(*store->CountHistory("app:other"), 300);
  EXPECT_EQ(History("app:other", 2).size(), 2u);
}

// Clips of older builds have no application: no app: filter finds them.
TEST_F(FilterTest, ClipsWithoutAnApplicationPassOtherFilters) {
  AddOn(1, "old clip", "");
  AddOn(0, "new clip", "Editor");
  EXPECT_THAT(History("app:e clip"), ElementsAre("new clip"));
  EXPECT_THAT(History("after:yesterday clip"), ElementsAre("new clip", "old clip"));
}

}  // namespace
}  // namespace kv::store::testing
