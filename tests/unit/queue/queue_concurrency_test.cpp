#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "queue/queue.h"

namespace kv::queue {
namespace {

// Producers, takers and readers on one queue. Fails by a torn snapshot, an
// entry handed to two takers, or a lost entry; never by timing.
TEST(QueueConcurrencyTest, TakersNeverShareAnEntryAndSnapshotsStayConsistent) {
  constexpr int kProducers = 2;
  constexpr int kPerProducer = 2000;
  constexpr int kTakers = 3;

  Queue q;
  q.Enable(true);
  std::atomic<int> producing{kProducers};
  std::atomic<int> accepted{0};
  std::atomic<bool> snapshotBroken{false};

  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        if (q.Enqueue(std::to_string(p) + ":" + std::to_string(i))) accepted.fetch_add(1);
      }
      producing.fetch_sub(1);
    });
  }
  std::vector<std::vector<Item>> taken(kTakers);
  for (int t = 0; t < kTakers; ++t) {
    threads.emplace_back([&, t] {
      while (producing.load() > 0 || q.Len() > 0) {
        if (auto item = q.Dequeue()) taken[static_cast<size_t>(t)].push_back(*item);
      }
    });
  }
  threads.emplace_back([&] {
    while (producing.load() > 0) {
      const auto list = q.List();
      for (size_t i = 0; i < list.size(); ++i) {
        // fifo with appends and head removals only: positions are dense and IDs ascend.
        if (list[i].Index != static_cast<int>(i) || (i > 0 && list[i].ID <= list[i - 1].ID) ||
            list.size() > static_cast<size_t>(kCapacity)) {
          snapshotBroken = true;
        }
      }
    }
  });
  for (auto& t : threads) t.join();

  EXPECT_FALSE(snapshotBroken);
  std::vector<int64_t> ids;
  for (const auto& items : taken) {
    for (const auto& item : items) {
      EXPECT_EQ(item.Index, 0);
      ids.push_back(item.ID);
    }
  }
  std::ranges::sort(ids);
  EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end()) << "an entry was taken twice";
  EXPECT_EQ(static_cast<int>(ids.size()), accepted.load()) << "every accepted entry taken once";
  EXPECT_EQ(q.Len(), 0);
}

}  // namespace
}  // namespace kv::queue
