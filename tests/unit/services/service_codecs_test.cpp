#include "shell/service_codecs.h"

#include <gtest/gtest.h>

#include "shell/json.h"

namespace kv::services {
namespace {

// The front end reads these keys; their order is part of the format.
TEST(ServiceCodecsTest, KeysInOrder) {
  EXPECT_EQ(shell::Json(QueueItemDTO{.ID = 7, .Content = "ab**", .Index = 2}).dump(),
            R"({"id":7,"content":"ab**","index":2})");
  EXPECT_EQ(shell::Json(HistoryImportResult{.Imported = 3, .Skipped = 1}).dump(), R"({"imported":3,"skipped":1,"dropped":0})");

  const store::Clip clip{.ID = 1,
                         .Content = "x",
                         .ContentHash = "h",
                         .CreatedAt = 10,
                         .LastUsedAt = std::nullopt,
                         .UseCount = 0,
                         .Pinned = true,
                         .Source = "watch",
                         .IsSensitive = false};
  EXPECT_EQ(shell::Json(HistoryPage{.List = {clip},
                                    .Total = 120,
                                    .HasMore = true,
                                    .TotalCapped = true,
                                    .PatternChecked = std::nullopt,
                                    .Suggestions = {}}).dump(),
            R"({"list":[{"id":1,"content":"x","contentHash":"h","createdAt":10,"useCount":0,"pinned":true,)"
            R"("source":"watch","isSensitive":false}],"total":120,"hasMore":true,"totalCapped":true})");
}

TEST(ServiceCodecsTest, EmptyListsAreArrays) {
  EXPECT_EQ(shell::Json(HistoryPage{}).dump(), R"({"list":[],"total":0,"hasMore":false,"totalCapped":false})");
  HistoryPage notices;
  notices.PatternChecked = 5000;
  notices.Suggestions = {"creme"};
  EXPECT_EQ(shell::Json(notices).dump(),
            R"({"list":[],"total":0,"hasMore":false,"totalCapped":false,"patternChecked":5000,"suggestions":["creme"]})");
  EXPECT_EQ(shell::Json(std::vector<QueueItemDTO>{}).dump(), "[]");
}

}  // namespace
}  // namespace kv::services
