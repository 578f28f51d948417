#include "updates/versions.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kv::updates {
namespace {

struct Ordering {
  std::string_view older;
  std::string_view newer;
};

TEST(CompareVersionsTest, OrdersOlderBeforeNewerBothWays) {
  const Ordering cases[] = {
      {"1.9.9", "v1.10.0"},             // numeric, not textual, parts
      {"1.1.7", "1.1.8"},               //
      {"1.2", "1.2.1"},                 // a missing part is 0
      {"1.2.x", "1.2.1"},               // so is a non-numeric one
      {"1.2.0-beta.2", "1.2.0-beta.10"},  // numeric identifiers compare as numbers
      {"1.2.0-rc.1", "1.2.0"},          // a release is newer than its pre-releases
      {"1.2.0-alpha", "1.2.0-alpha.1"},   // a shorter list of equal identifiers is older
      {"1.2.0-alpha", "1.2.0-beta"},    // others compare byte-wise
      {"1.2.0-9", "1.2.0-alpha"},       //
      {"1.2.0-rc.1", "1.3.0-alpha"},    // the core decides before the pre-release
      {"", "0.0.1"},                    // an empty version is older than anything
      {"v", "1"},                       // "v" alone is empty
      {"1.99999999999999999999", "1.100000000000000000000"},  // no overflow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.older, c.newer), -1) << c.older << " < " << c.newer;
    EXPECT_EQ(CompareVersions(c.newer, c.older), 1) << c.newer << " > " << c.older;
  }
}

TEST(CompareVersionsTest, TreatsSpellingsOfOneVersionAsEqual) {
  const Ordering cases[] = {
      {"1.2", "1.2.0"},
      {"V2.0", "2.0"},
      {"v1.1.7", "1.1.7"},
      {" 1.1.7 ", "1.1.7"},
      {"01.002", "1.2"},
      {"1.2.0-beta.01", "1.2.0-beta.1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.older, c.newer), 0) << c.older << " == " << c.newer;
    EXPECT_EQ(CompareVersions(c.newer, c.older), 0) << c.newer << " == " << c.older;
  }
}

TEST(CompareVersionsTest, StripsOnlyOneLeadingLowerCaseV) {
  EXPECT_EQ(StripLeadingV("v1.2.0"), "1.2.0");
  EXPECT_EQ(StripLeadingV("vv1.2.0"), "v1.2.0");
  EXPECT_EQ(StripLeadingV("V1.2.0"), "V1.2.0");
  EXPECT_EQ(StripLeadingV(""), "");
}

}  // namespace
}  // namespace kv::updates
