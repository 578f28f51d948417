/*
 * Checks that a store::Clip converts to JSON with camelCase keys in a fixed order, and that an
 * empty LastUsedAt drops its key entirely rather than writing null.
 */
#include "shell/codecs.h"

#include <gtest/gtest.h>

namespace kv::shell {
namespace {

TEST(ClipCodec, WritesKeysInOrderAndOmitsMissingLastUse) {
  store::Clip clip{.ID = 7,
                   .Content = "a<b",
                   .ContentHash = std::string(64, 'f'),
                   .CreatedAt = 1700000000,
                   .LastUsedAt = std::nullopt,
                   .UseCount = 2,
                   .Pinned = true,
                   .Source = "watch",
                   .IsSensitive = false};
  // ordered_json keeps keys in insertion order, so dump() shows the order the converter writes
  // them in; a plain json would sort them alphabetically.
  nlohmann::ordered_json j = clip;
  EXPECT_EQ(j.dump(),
            R"({"id":7,"content":"a<b","contentHash":")" + std::string(64, 'f') +
                R"(","createdAt":1700000000,"useCount":2,"pinned":true,"source":"watch","isSensitive":false})");

  // Once LastUsedAt is set, its key appears between createdAt and useCount.
  clip.LastUsedAt = 1700000100;
  j = clip;
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "content", "contentHash", "createdAt", "lastUsedAt", "useCount",
                                            "pinned", "source", "isSensitive"}));
  EXPECT_EQ(j["lastUsedAt"], 1700000100);
}

}  // namespace
}  // namespace kv::shell
