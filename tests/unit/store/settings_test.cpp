/*
 * Checks how stored setting texts are parsed and how the store reads, writes and saves settings on
 * a real database file. The pure parsers are tested through case tables; the store tests go
 * through StoreTest, whose Add moves the clock one second per clip so creation times differ.
 * SavePreferences writes the given settings, the history limit and the trims as one unit, which
 * the last test proves by forcing the trim to fail.
 */
#include <sqlite3.h>

#include "store/setting_values.h"
#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;
using SettingsTest = StoreTest;

// Matching is exact and case-sensitive, with no trimming, so "TRUE" and " true" are false.
TEST(SettingValues, BooleansAreTrueOnlyForTrueAndOne) {
  struct Case {
    const char* stored;
    bool want;
  } cases[] = {{"true", true}, {"1", true}, {"TRUE", false}, {"yes", false}, {"", false}, {"0", false}, {" true", false}};
  for (const auto& c : cases) EXPECT_EQ(parseBoolSetting(c.stored), c.want) << c.stored;
}

// Leading white space and a sign are skipped, trailing text is ignored, and the sign must touch a
// digit; the int64 limits parse exactly, while one past the maximum gives no value rather than
// wrapping.
TEST(SettingValues, IntegersReadTheLeadingNumber) {
  struct Case {
    const char* stored;
    std::optional<int64_t> want;
  } cases[] = {
      {"12", 12},   {"12abc", 12}, {"  -7", -7},   {"+3", 3}, {"\t42\n", 42},
      {"abc", {}},  {"", {}},      {"-", {}},      {"- 5", {}},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", {}},
  };
  for (const auto& c : cases) {
    auto got = parseIntSetting(c.stored);
    // Presence is compared first and values only when both exist, because dereferencing an empty
    // optional is undefined.
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.stored;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.stored;
    }
  }
}

TEST_F(SettingsTest, MissingRowsGiveTheDefaultAndStoredTextsAreKeptAsIs) {
  EXPECT_EQ(store->GetStringSetting("theme", "system").value, "system");
  EXPECT_TRUE(store->GetBoolSetting("collect_secrets", true).value);
  EXPECT_EQ(store->GetIntSetting("window_width", 360), 360);
  // The lookup form tells a missing row (found false) apart from a stored one, which the
  // defaulting getter hides.
  EXPECT_FALSE(store->getIntSetting("window_width").found);

  ASSERT_TRUE(store->SetStringSetting("hotkey_plain_paste", ""));
  auto empty = store->GetStringSetting("hotkey_plain_paste", "Control+Shift+V");
  EXPECT_EQ(empty.value, "");  // stored empty means switched off, not the default
  EXPECT_FALSE(empty.error);

  ASSERT_TRUE(store->SetBoolSetting("collect_secrets", false));
  EXPECT_FALSE(store->GetBoolSetting("collect_secrets", true).value);
  ASSERT_TRUE(store->SetIntSetting("window_width", -400));
  EXPECT_EQ(store->GetIntSetting("window_width", 360), -400);
  // Integers are kept as decimal text, so the same row reads back as a string.
  EXPECT_EQ(store->GetStringSetting("window_width", "").value, "-400");
}

TEST_F(SettingsTest, UnreadableIntegerIsFoundWithAnError) {
  ASSERT_TRUE(store->SetStringSetting("max_text_mb", "abc"));
  auto lookup = store->getIntSetting("max_text_mb");
  EXPECT_TRUE(lookup.found);
  EXPECT_TRUE(lookup.error.has_value());
  // A stored text that does not parse counts as found but gives the default through the defaulting
  // getter.
  EXPECT_EQ(store->GetIntSetting("max_text_mb", 4), 4);
}

TEST_F(SettingsTest, SavePreferencesWritesAllAndTrimsInOneGo) {
  std::vector<Clip> clips;
  for (int i = 0; i < 15; ++i) clips.push_back(Add("c" + std::to_string(i)));
  ASSERT_TRUE(store->Pin(clips[0].ID, true));

  // The limit of 3 is stored as 10, so 15 clips keep c14 to c5 plus the pinned c0: 11 rows, with
  // c5 at index 9 and c0 last.
  ASSERT_TRUE(store->SavePreferences({{"theme", "dark"}, {"language", "en-US"}}, 3, 0));
  EXPECT_EQ(store->GetStringSetting("theme", "").value, "dark");
  EXPECT_EQ(store->GetStringSetting("max_history", "").value, "10");
  EXPECT_EQ(store->MaxHistory(), 10);
  auto history = History();
  ASSERT_EQ(history.size(), 11u);  // the 10 newest and the pinned oldest
  EXPECT_EQ(history.back(), "c0");
  EXPECT_EQ(history[9], "c5");
}

TEST_F(SettingsTest, SavePreferencesPurgesByCutoffOnlyWhenPositive) {
  const Clip old = Add("old");
  const Clip pinned = Add("old pinned");
  ASSERT_TRUE(store->Pin(pinned.ID, true));
  // The hour-long jump puts "recent" far past the cutoff of old.CreatedAt + 60, which only the two
  // older clips fall before.
  clock.SetUnix(clock.NowUnix() + 3600);
  Add("recent");

  // A cutoff of 0 purges nothing; only the positive cutoff removes "old", while the pinned clip
  // survives it.
  ASSERT_TRUE(store->SavePreferences({}, 500, 0));
  EXPECT_EQ(History().size(), 3u);
  ASSERT_TRUE(store->SavePreferences({}, 500, old.CreatedAt + 60));
  EXPECT_THAT(History(), ElementsAre("recent", "old pinned"));
}

TEST_F(SettingsTest, FailedSaveChangesNothing) {
  for (int i = 0; i < 12; ++i) Add("c" + std::to_string(i));
  ASSERT_TRUE(store->SetStringSetting("theme", "light"));
  // A read-only trigger makes the trim fail after the settings were written.
  sqlite3* raw = nullptr;
  // A second connection adds a trigger that aborts any delete on clips, so trimming 12 clips down
  // to 10 must fail.
  ASSERT_EQ(sqlite3_open((dir.path() / "clips.db").string().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TRIGGER no_delete BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'read only'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  auto saved = store->SavePreferences({{"theme", "dark"}}, 10, 0);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("read only"), std::string::npos);
  // The setting, the default limit of 500 and all 12 clips stay as they were.
  EXPECT_EQ(store->GetStringSetting("theme", "").value, "light");
  EXPECT_EQ(store->MaxHistory(), 500);
  EXPECT_EQ(History().size(), 12u);
}

}  // namespace
}  // namespace kv::store::testing
