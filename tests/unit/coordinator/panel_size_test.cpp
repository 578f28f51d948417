// The stored panel size and the one-time reset of sizes from older schemes.

#include <optional>
#include <string>

#include "coordinator_fixture.h"

namespace kv::coordinator::testing {
namespace {

namespace keys = store::keys;

TEST_F(CoordinatorTest, WithoutAStoreThePanelHasTheDefaultSize) {
  // Without a store, both the start-up size and the reported default are the built-in 360 x 600.
  EXPECT_EQ(coordinator.InitialWindowSize(), (Size{360, 600}));
  EXPECT_EQ(coordinator.GetDefaultWindowSize(), (Size{360, 600}));

  OpenPanel();
  // 200 x 300 is raised to the 340 x 420 minimum, and the result is applied to the panel even
  // though there is nowhere to store it.
  ASSERT_TRUE(coordinator.SetDefaultWindowSize(200, 300).has_value());
  EXPECT_EQ(Panel().size, (Size{340, 420}));
}

// Each edge is checked on its own: a stored value below its minimum, empty, negative or not a
// number reads as that edge's default, so "200" x "700" gives 360 x 700.
TEST_F(StoredCoordinatorTest, StoredSizesBelowTheMinimumReadAsTheDefault) {
  // The first case runs on the fresh database: nothing stored.
  const struct {
    std::optional<std::string> width;
    std::optional<std::string> height;
    Size want;
  } cases[] = {
      {std::nullopt, std::nullopt, {360, 600}},
      {"", "", {360, 600}},
      {"200", "700", {360, 700}},
      {"500", "300", {500, 600}},
      {"340", "420", {340, 420}},
      {"339", "419", {360, 600}},
      {"-5", "0", {360, 600}},
      {"wide", "tall", {360, 600}},
      {"4000", "3000", {4000, 3000}},
      // Beyond any screen: clamped, so placing the panel cannot overflow.
      {"99999999999", "600", {kMaxPanelEdge, 600}},
      {"2147483648", "2147483647", {kMaxPanelEdge, kMaxPanelEdge}},
      {"16385", "16384", {kMaxPanelEdge, kMaxPanelEdge}},
  };
  // The cases share one store and run in order; each case writes both keys, except the first,
  // which reads the untouched fresh database.
  for (const auto& c : cases) {
    for (const auto& [key, value] :
         {std::pair{keys::kWindowWidth, c.width}, std::pair{keys::kWindowHeight, c.height}}) {
      if (value) {
        ASSERT_TRUE(store->SetStringSetting(key, *value).has_value());
      }
    }
    // An out-of-range "2147483648" still reads as the clamp rather than the default, so values
    // past the int range count as too large, not as unreadable.
    EXPECT_EQ(coordinator.GetDefaultWindowSize(), c.want)
        << c.width.value_or("(none)") << " x " << c.height.value_or("(none)");
  }
}

// The store gets the raised values, not the requested ones: 340 x 100 keeps the width and raises
// the height to 420, and both are stored and applied.
TEST_F(StoredCoordinatorTest, SetDefaultWindowSizeRaisesToTheMinimumStoresAndApplies) {
  OpenPanel();
  const struct {
    int width;
    int height;
    Size want;
  } cases[] = {
      {200, 300, {340, 420}},
      {800, 900, {800, 900}},
      {340, 100, {340, 420}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(coordinator.SetDefaultWindowSize(c.width, c.height).has_value());
    EXPECT_EQ(Stored(keys::kWindowWidth), std::to_string(c.want.width));
    EXPECT_EQ(Stored(keys::kWindowHeight), std::to_string(c.want.height));
    EXPECT_EQ(Panel().size, c.want);
    EXPECT_EQ(coordinator.GetDefaultWindowSize(), c.want);
  }
}

TEST_F(StoredCoordinatorTest, AFailedWriteIsReturnedAndLeavesThePanelAlone) {
  OpenPanel();
  // Closing the store makes every later write fail.
  ASSERT_TRUE(store->Close().has_value());
  const Result<> result = coordinator.SetDefaultWindowSize(800, 900);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "store closed");
  // The panel keeps its 360 x 600 because the failed write stops the size from being applied.
  EXPECT_EQ(Panel().size, (Size{360, 600}));
}

// A missing, older or unreadable scheme makes InitialWindowSize discard the stored 500 x 700 and
// rewrite the default; "3" and later keep it.
TEST_F(StoredCoordinatorTest, SizesFromAnOlderSchemeAreResetOnce) {
  // The first case runs on the fresh database: no scheme stored.
  const struct {
    std::optional<std::string> scheme;
    Size want;
  } cases[] = {
      {std::nullopt, {360, 600}}, {"2", {360, 600}}, {"junk", {360, 600}}, {"3", {500, 700}}, {"4", {500, 700}},
  };
  for (const auto& c : cases) {
    // Written before the scheme key so that the case's own scheme is the one InitialWindowSize
    // finds.
    ASSERT_TRUE(coordinator.SetDefaultWindowSize(500, 700).has_value());
    if (c.scheme) {
      ASSERT_TRUE(store->SetStringSetting(keys::kWindowSizeScheme, *c.scheme).has_value());
    }
    const std::string label = c.scheme.value_or("missing");
    EXPECT_EQ(coordinator.InitialWindowSize(), c.want) << label;
    EXPECT_EQ(Stored(keys::kWindowWidth), std::to_string(c.want.width)) << label;
    // After the first read the scheme is at least 3, so a second read never resets again.
    EXPECT_GE(store->GetIntSetting(keys::kWindowSizeScheme, 0), 3) << label;

    // The next start keeps what the user stores from now on.
    ASSERT_TRUE(coordinator.SetDefaultWindowSize(500, 700).has_value());
    // The reset runs once: a size stored after it survives the next start even for the cases that
    // were reset.
    EXPECT_EQ(coordinator.InitialWindowSize(), (Size{500, 700})) << label;
  }
}

}  // namespace
}  // namespace kv::coordinator::testing
