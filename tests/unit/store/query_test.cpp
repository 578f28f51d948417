// The search box's filters: how a text splits, and what each filter
// finds through the store, alone and with words.
#include "store/query.h"

#include <nlohmann/json.hpp>

#include <ctime>

#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;

// A fixed instant, so every date filter and every expected bound below is worked out from the same
// local day.
constexpr int64_t kNow = 1'700'000'000;

TEST(ParseQuery, SplitsWordsFiltersAndAPattern) {
  // Expected bounds come from LocalMidnight rather than fixed numbers, so the cases hold in
  // whatever time zone the test runs.
  const int64_t today = LocalMidnight(kNow, 0), yesterday = LocalMidnight(kNow, 1), week = LocalMidnight(kNow, 7);
  using Dates = std::optional<int64_t>;
  struct Case {
    const char* text;
    const char* words;
    std::vector<std::string> apps;
    bool pinned, secret, images;
    Dates after, before;
    std::optional<std::string> pattern;
  };
  // A repeated bound keeps the tighter one: of two after: filters the later midnight (yesterday
  // beats 7d), of two before: the earlier (7d beats yesterday). App names are lowercased and
  // folded, so "Überall" becomes "uberall", and type:text sets no field. A pattern runs from a
  // word starting with a slash to one ending with it, so it may span a blank. A lone "/" and
  // "/usr/bin" stay words, while "//" gives an empty pattern rather than none.
  const Case cases[] = {
      {"plain words", "plain words", {}, false, false, false, {}, {}, {}},
      {"app:Code fix", "fix", {"code"}, false, false, false, {}, {}, {}},
      {"APP:Überall", "", {"uberall"}, false, false, false, {}, {}, {}},
      {"is:pinned is:SECRET x", "x", {}, true, true, false, {}, {}, {}},
      {"type:text", "", {}, false, false, false, {}, {}, {}},
      {"type:image", "", {}, false, false, true, {}, {}, {}},
      {"after:today before:today", "", {}, false, false, false, today, today, {}},
      {"after:yesterday after:7d", "", {}, false, false, false, yesterday, {}, {}},  // the narrower bound
      {"before:7d before:yesterday", "", {}, false, false, false, {}, week, {}},
      // Unknown names and values, and incomplete filters, are words.
      {"is:pinnedx foo:bar app: :x after:2024-13-01 after:soon before:-1d",
       "is:pinnedx foo:bar app: :x after:2024-13-01 after:soon before:-1d", {}, false, false, false, {}, {}, {}},
      {"/fo+ bar/ app:x", "", {"x"}, false, false, false, {}, {}, "fo+ bar"},
      {"a /b/ c", "a c", {}, false, false, false, {}, {}, "b"},
      {"/", "/", {}, false, false, false, {}, {}, {}},
      {"//", "", {}, false, false, false, {}, {}, ""},
      {"/usr/bin", "/usr/bin", {}, false, false, false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    // Labels any failing expectation with the query text, since the loop alone does not show which
    // case failed.
    SCOPED_TRACE(c.text);
    const ParsedQuery parsed = ParseQuery(c.text, kNow);
    EXPECT_EQ(parsed.words, c.words);
    EXPECT_EQ(parsed.filters.apps, c.apps);
    EXPECT_EQ(parsed.filters.pinned, c.pinned);
    EXPECT_EQ(parsed.filters.secret, c.secret);
    EXPECT_EQ(parsed.filters.images, c.images);
    // The bounds are optionals, so an unset expected bound requires the parser to leave that
    // filter unset too.
    EXPECT_EQ(parsed.filters.after, c.after);
    EXPECT_EQ(parsed.filters.before, c.before);
    EXPECT_EQ(parsed.pattern, c.pattern);
  }
}

TEST(ParseQuery, DatesAreLocalMidnights) {
  const int64_t today = LocalMidnight(kNow, 0);
  EXPECT_LE(today, kNow);
  // Today's midnight lies at most a day and an hour before kNow. The extra hour lets a 25-hour
  // day, as when clocks go back, still pass.
  EXPECT_GT(today, kNow - 86'400 - 3'600);
  EXPECT_LT(LocalMidnight(kNow, 1), today);
  // "1d" resolves to the same midnight as "yesterday", one local day back.
  EXPECT_EQ(ParseQuery("after:1d", kNow).filters.after, LocalMidnight(kNow, 1));
  // A written date is that day's midnight in the local zone.
  const auto written = ParseQuery("after:2023-11-14", kNow).filters.after;
  ASSERT_TRUE(written);
  // Reads the bound back as local calendar fields, so a UTC midnight for the written date would
  // fail these checks.
  std::tm tm{};
  const auto t = static_cast<std::time_t>(*written);
#ifdef _WIN32
  // localtime_s takes its arguments in the reverse order of localtime_r. Both fill the caller's tm
  // rather than shared static storage.
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // tm_year counts from 1900 and tm_mon from zero.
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
    // Each clip lands at 01:00 on its day plus a count that grows with every call. Clips of the
    // same day therefore get distinct, rising times and list newest first in the order they were
    // added. For example, the third call with daysBack 0 sets midnight + 3603.
    clock.SetUnix(LocalMidnight(kNow, daysBack) + 3'600 + ++added_);
    ASSERT_TRUE(store->AddClip(text, kSourceWatch, sensitive, app));
  }
  // Counts the AddOn calls so far across the whole test.
  int added_ = 0;
};

TEST_F(FilterTest, FiltersAloneAndWithWords) {
  // Three hundred old clips under the app "Other", so each filter must pick a few clips out of
  // many.
  for (int others = 0; others < 300; ++others) AddOn(30, ("filler " + std::to_string(others)).c_str(), "Other");
  AddOn(10, "alpha from code", "Code");
  AddOn(3, "beta from firefox", "firefox");
  AddOn(1, "gamma secret", "firefox", true);
  AddOn(0, "alpha today", "");
  ASSERT_TRUE(store->Pin(store->ListHistory(0, 1, "beta")->front().ID, true));
  // The clock moves to 02:00 today, after every added clip. This is the moment at which the date
  // filters below resolve.
  clock.SetUnix(LocalMidnight(kNow, 0) + 7'200);
  char written[16];
  const auto threeDaysBack = static_cast<std::time_t>(LocalMidnight(kNow, 3));
  // Writes the midnight three days back in local YYYY-MM-DD form, ten characters plus the
  // terminator, so after: with it takes in the beta clip's day.
  std::strftime(written, sizeof written, "%Y-%m-%d", std::localtime(&threeDaysBack));

  struct Case {
    std::string filter;
    std::vector<std::string> want;
  };
  // An app: value matches case-insensitively and may be part of the name. before: excludes its own
  // day: before:yesterday drops the clip from one day back. Each expected list is newest first.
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
    // A count capped at 1 gives 1 when anything matches and 0 otherwise.
    EXPECT_EQ(*store->CountHistory(c.filter, 1), std::min<int64_t>(1, std::ssize(c.want))) << c.filter;
  }
  // The filler clips are all counted, even though a page of two is listed.
  EXPECT_EQ(*store->CountHistory("app:other"), 300);
  EXPECT_EQ(History("app:other", 2).size(), 2u);
}

// Clips of older builds have no application: no app: filter finds them.
TEST_F(FilterTest, ClipsWithoutAnApplicationPassOtherFilters) {
  AddOn(1, "old clip", "");
  AddOn(0, "new clip", "Editor");
  // "app:e" reaches "Editor", while the clip with an empty application fails every app: filter.
  EXPECT_THAT(History("app:e clip"), ElementsAre("new clip"));
  EXPECT_THAT(History("after:yesterday clip"), ElementsAre("new clip", "old clip"));
}

using PatternTest = StoreTest;

TEST_F(PatternTest, PatternsMatchTheCandidatesOfTheRestOfTheSearch) {
  Add("foobar");
  Add("fooobaz 123");
  Add("xfoobar");
  Add("FOOBAR 42");
  // Pins the clip with the three digits, for the case that joins a pattern with is:pinned.
  ASSERT_TRUE(store->Pin(store->ListHistory(0, 1, "fooobaz")->front().ID, true));
  struct Case {
    const char* filter;
    std::vector<std::string> want;
  };
  // Patterns ignore case unless (?-i) turns that off, and ^ anchors at the start of the clip.
  // Words given next to a pattern first narrow the candidates it is tried on.
  const Case cases[] = {
      {"/^fo+ba[rz]/", {"FOOBAR 42", "fooobaz 123", "foobar"}},  // any case, as words
      {"/(?-i)^fo+bar/", {"foobar"}},
      {"/\\d{3}/", {"fooobaz 123"}},
      {"/\\d+/ is:pinned", {"fooobaz 123"}},
      {"/bar$/ xfoo", {"xfoobar"}},
      {"/ba. 4/", {"FOOBAR 42"}},  // a blank inside the slashes is the pattern's
      {"/zzz/", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(History(c.filter), c.want) << c.filter;
    EXPECT_EQ(*store->CountHistory(c.filter), std::ssize(c.want)) << c.filter;
    // With four clips the pattern reads every candidate, so the reach never reports a stop.
    EXPECT_EQ(store->SearchPatternReach(c.filter)->value().stopped, false) << c.filter;
  }
  // A search with no pattern gives an empty reach rather than an error.
  EXPECT_FALSE(*store->SearchPatternReach("no pattern"));
}

TEST_F(PatternTest, InvalidPatternSaysWhy) {
  Add("x");
  for (const char* filter : {"/fo(o/", "/a{2,1}/"}) {
    auto page = store->ListHistory(0, 10, filter);
    ASSERT_FALSE(page) << filter;
    EXPECT_THAT(page.error().message, ::testing::StartsWith("正则表达式无效：")) << filter;
    // The message must hold more than the fixed prefix: a reason follows it.
    EXPECT_GT(page.error().message.size(), std::string("正则表达式无效：").size()) << filter;
    // The count refuses the same filter as the page does.
    EXPECT_FALSE(store->CountHistory(filter)) << filter;
  }
}

// A pattern reads the newest candidates only, and says where it stopped.
TEST_F(PatternTest, PatternStopsAtItsCandidateBound) {
  nlohmann::json doc;
  // Ten more clips than the pattern bound, with the history limit raised so the import keeps all
  // of them.
  const int64_t clips = Store::kPatternCandidates + 10;
  ASSERT_TRUE(store->SetMaxHistory(clips));
  for (int64_t i = 0; i < clips; ++i) {
    // Creation times rise by one second per clip, so "n 0" is the oldest and lies outside the
    // newest candidates.
    doc["clips"].push_back({{"content", "n " + std::to_string(i)}, {"createdAt", 1'600'000'000 + i}});
  }
  ASSERT_TRUE(store->ImportHistoryJSON(doc.dump()));
  const auto reach = store->SearchPatternReach("/^n \\d+$/");
  ASSERT_TRUE(reach && *reach);
  EXPECT_EQ((*reach)->checked, Store::kPatternCandidates);
  EXPECT_TRUE((*reach)->stopped);
  // Every checked candidate matches, so the count equals the bound and not the number of stored
  // clips.
  EXPECT_EQ(*store->CountHistory("/^n \\d+$/"), Store::kPatternCandidates);
  EXPECT_THAT(History("/^n 0$/"), ElementsAre());  // the oldest lie beyond the bound
  EXPECT_THAT(History("/^n " + std::to_string(clips - 1) + "$/"), ElementsAre("n " + std::to_string(clips - 1)));
  // Words narrow the candidates to what fits the bound.
  const auto narrowed = store->SearchPatternReach("/^n 1/ n 1");
  // The words cut the candidates to clips holding both "n" and "1", so the pattern reads them all
  // without stopping.
  EXPECT_FALSE((*narrowed)->stopped);
}

using SuggestTest = StoreTest;

TEST_F(SuggestTest, WordsThatFindNothingAreSpelledAsTheHistoryHoldsThem) {
  Add("configuration file");
  Add("another config");
  Add("la crème brûlée");
  Add("Straße");
  struct Case {
    const char* filter;
    std::vector<std::string> first;  // the leading suggestions
  };
  const Case cases[] = {
      {"configuraton", {"configuration"}},  // a letter left out
      {"cnofig", {"config"}},               // two swapped
      {"cnfig file", {"config file"}},      // with the other words
      {"cremx", {"creme"}},                 // folded as the index is
      {"strase", {"strasse"}},
      {"file", {}},                          // found: nothing to suggest
      {"qqqqqq", {}},                        // nothing near
      {"is:pinned confg", {}},               // the filters hold for the suggestions too
      {"ab", {}},                            // too short to misspell
  };
  for (const auto& c : cases) {
    auto suggested = store->SuggestWords(c.filter);
    ASSERT_TRUE(suggested) << c.filter;
    ASSERT_GE(suggested->size(), c.first.size()) << c.filter;
    // Only the first suggestions are compared, since more may follow them.
    EXPECT_EQ(std::vector<std::string>(suggested->begin(), suggested->begin() + std::ssize(c.first)), c.first)
        << c.filter;
    if (c.first.empty()) {
      EXPECT_THAT(*suggested, ::testing::IsEmpty()) << c.filter;
    }
    // Each suggestion, searched on its own, finds at least one clip.
    for (const auto& s : *suggested) EXPECT_GT(*store->CountHistory(s), 0) << s;
  }
}

}  // namespace
}  // namespace kv::store::testing
