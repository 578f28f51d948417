#include "queue/queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::queue {
namespace {

// A queue switched on, in the given mode, holding the given texts.
Queue& Fill(Queue& q, std::string_view mode, const std::vector<std::string>& texts) {
  q.Enable(true);
  q.SetMode(mode);
  for (const auto& t : texts) EXPECT_TRUE(q.Push(t)) << t;
  return q;
}

std::vector<std::string> Contents(const Queue& q) {
  std::vector<std::string> out;
  for (const auto& item : q.List()) out.push_back(item.Content);
  return out;
}

TEST(QueueModeTest, OnlyExactLifoSelectsLifo) {
  const struct {
    std::string_view input;
    std::string_view want;
  } cases[] = {
      {"lifo", kModeLifo}, {"fifo", kModeFifo}, {"LIFO", kModeFifo},
      {" lifo", kModeFifo}, {"", kModeFifo},    {"stack", kModeFifo},
  };
  for (const auto& c : cases) {
    Queue q;
    q.SetMode("lifo");  // a refused value must also switch lifo back off
    q.SetMode(c.input);
    EXPECT_EQ(q.Mode(), c.want) << "input '" << c.input << "'";
  }
}

TEST(QueueModeTest, NewQueueIsOffFifoAndEmpty) {
  Queue q;
  EXPECT_FALSE(q.IsEnabled());
  EXPECT_EQ(q.Mode(), kModeFifo);
  EXPECT_EQ(q.Len(), 0);
  EXPECT_EQ(q.NextIndex(), -1);
  EXPECT_FALSE(q.Peek());
  EXPECT_FALSE(q.Last());
  EXPECT_FALSE(q.Dequeue());
  EXPECT_FALSE(q.UndoLast());
}

TEST(QueueOrderTest, HeadAndDrainOrderFollowTheMode) {
  const struct {
    std::string_view mode;
    Item peek;
    int nextAfterOne;
    std::vector<Item> drained;  // Dequeue results in order
  } cases[] = {
      {"fifo", {1, "a", 0}, 0, {{1, "a", 0}, {2, "b", 0}, {3, "c", 0}}},
      {"lifo", {3, "c", 2}, 1, {{3, "c", 2}, {2, "b", 1}, {1, "a", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Queue q;
    Fill(q, c.mode, {"a", "b", "c"});
    EXPECT_EQ(q.Peek(), c.peek);
    EXPECT_EQ(q.NextIndex(), c.peek.Index);

    std::vector<Item> got;
    got.push_back(*q.Dequeue());
    EXPECT_EQ(q.NextIndex(), c.nextAfterOne);
    while (auto item = q.Dequeue()) got.push_back(*item);
    EXPECT_EQ(got, c.drained);
    EXPECT_EQ(q.NextIndex(), -1);
  }
}

TEST(QueueOrderTest, SwitchingModeChangesTheHeadOfQueuedEntries) {
  Queue q;
  Fill(q, "fifo", {"a", "b", "c"});
  q.SetMode("lifo");
  EXPECT_EQ(q.Peek()->Content, "c");
  q.SetMode("fifo");
  EXPECT_EQ(q.Peek()->Content, "a");
}

TEST(QueueAddTest, RefusalsChangeNothing) {
  using Adder = bool (Queue::*)(std::string_view);
  const struct {
    const char* name;
    Adder add;
  } adders[] = {{"Enqueue", &Queue::Enqueue}, {"Push", &Queue::Push}};
  for (const auto& a : adders) {
    SCOPED_TRACE(a.name);
    Queue q;
    EXPECT_FALSE((q.*a.add)("off")) << "refused while off";
    q.Enable(true);
    EXPECT_FALSE((q.*a.add)("")) << "empty text";
    EXPECT_EQ(q.Len(), 0);
    ASSERT_TRUE((q.*a.add)("  "));  // blanks are content, kept untrimmed
    // Refused attempts consumed no identifier.
    EXPECT_EQ(q.Last(), (Item{1, "  ", 0}));
  }
}

TEST(QueueAddTest, CapacityRefusesOnlyTheNextEntry) {
  Queue q;
  q.Enable(true);
  for (int i = 0; i < kCapacity; ++i) ASSERT_TRUE(q.Enqueue("x" + std::to_string(i))) << i;
  EXPECT_FALSE(q.Enqueue("over"));
  EXPECT_FALSE(q.Push("over"));
  EXPECT_EQ(q.Len(), kCapacity);
  EXPECT_EQ(q.List().front().Content, "x0") << "nothing dropped to make room";

  const auto taken = q.Dequeue();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(q.Enqueue("fits"));
  EXPECT_EQ(q.Last()->ID, kCapacity + 1);

  // Putting a handed-out entry back is not an addition: it may exceed the limit.
  EXPECT_TRUE(q.RestoreHead(*taken));
  EXPECT_EQ(q.Len(), kCapacity + 1);
  EXPECT_EQ(q.Peek(), (Item{1, "x0", 0}));
}

TEST(QueueAddTest, IdentifiersAreNeverReused) {
  Queue q;
  Fill(q, "fifo", {"a", "b"});
  q.Dequeue();
  q.UndoLast();
  q.Clear();
  ASSERT_TRUE(q.Enqueue("c"));
  EXPECT_EQ(q.Last(), (Item{3, "c", 0}));
  q.Enable(false);
  q.Enable(true);
  ASSERT_TRUE(q.Enqueue("d"));
  EXPECT_EQ(q.Last(), (Item{4, "d", 1}));
}

TEST(QueueRestoreTest, DequeueThenRestoreLeavesTheQueueAsItWas) {
  for (std::string_view mode : {"fifo", "lifo"}) {
    SCOPED_TRACE(mode);
    Queue q;
    Fill(q, mode, {"a", "b", "c"});
    const auto before = q.List();
    const auto taken = q.Dequeue();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(q.RestoreHead(*taken));
    EXPECT_EQ(q.List(), before);
    EXPECT_EQ(q.Peek(), taken);
  }
}

TEST(QueueRestoreTest, RefusedRestoresChangeNothing) {
  Queue q;
  Fill(q, "fifo", {"a", "b"});
  const Item taken = *q.Dequeue();
  const struct {
    const char* name;
    bool enabled;
    Item item;
  } cases[] = {
      {"queue off", false, taken},
      {"empty text", true, {taken.ID, "", 0}},
      {"same ID still queued", true, {2, "b", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    q.Enable(c.enabled);
    EXPECT_FALSE(q.RestoreHead(c.item));
    EXPECT_EQ(q.List(), (std::vector<Item>{{2, "b", 0}}));
  }
  q.Enable(true);
  EXPECT_TRUE(q.RestoreHead(taken));
  EXPECT_FALSE(q.RestoreHead(taken)) << "a second restore would queue the text twice";
  EXPECT_EQ(Contents(q), (std::vector<std::string>{"a", "b"}));
}

TEST(QueueEditTest, Reorder) {
  const struct {
    int from, to;
    bool done;
    std::vector<std::string> want;
  } cases[] = {
      {0, 2, true, {"b", "c", "a", "d"}},
      {3, 0, true, {"d", "a", "b", "c"}},
      {0, 3, true, {"b", "c", "d", "a"}},
      {3, 2, true, {"a", "b", "d", "c"}},
      {1, 1, false, {"a", "b", "c", "d"}},
      {-1, 0, false, {"a", "b", "c", "d"}},
      {0, -1, false, {"a", "b", "c", "d"}},
      {4, 0, false, {"a", "b", "c", "d"}},
      {0, 4, false, {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
    Queue q;
    Fill(q, "fifo", {"a", "b", "c", "d"});
    EXPECT_EQ(q.Reorder(c.from, c.to), c.done);
    EXPECT_EQ(Contents(q), c.want);
  }
  Queue empty;
  EXPECT_FALSE(empty.Reorder(0, 0));
}

TEST(QueueEditTest, Remove) {
  const struct {
    int position;
    bool done;
    std::vector<std::string> want;
  } cases[] = {
      {0, true, {"b", "c"}},   {1, true, {"a", "c"}},   {2, true, {"a", "b"}},
      {-1, false, {"a", "b", "c"}}, {3, false, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    Queue q;
    Fill(q, "lifo", {"a", "b", "c"});
    EXPECT_EQ(q.Remove(c.position), c.done);
    EXPECT_EQ(Contents(q), c.want);
  }
}

TEST(QueueEditTest, UndoLastTakesBackTheNewestNotTheHead) {
  for (std::string_view mode : {"fifo", "lifo"}) {
    SCOPED_TRACE(mode);
    Queue q;
    Fill(q, mode, {"a", "b", "c"});
    EXPECT_EQ(q.UndoLast(), (Item{3, "c", 2}));
    EXPECT_EQ(Contents(q), (std::vector<std::string>{"a", "b"}));
  }
  // After a reorder the last position holds whatever was moved there.
  Queue q;
  Fill(q, "fifo", {"a", "b", "c"});
  q.Reorder(0, 2);
  EXPECT_EQ(q.UndoLast(), (Item{1, "a", 2}));
}

TEST(QueueEditTest, EditsWorkWhileOffAndKeepSettings) {
  Queue q;
  Fill(q, "lifo", {"a", "b", "c", "d", "e"});
  q.Enable(false);
  EXPECT_EQ(q.Len(), 5) << "switching off leaves the entries to the caller";
  EXPECT_EQ(q.Dequeue()->Content, "e");
  EXPECT_TRUE(q.Remove(0));
  EXPECT_TRUE(q.Reorder(0, 1));
  EXPECT_EQ(q.UndoLast()->Content, "d");
  EXPECT_EQ(Contents(q), (std::vector<std::string>{"c", "b"}));
  q.Clear();
  EXPECT_EQ(q.Len(), 0);
  EXPECT_FALSE(q.IsEnabled());
  EXPECT_EQ(q.Mode(), kModeLifo);
}

TEST(QueueSnapshotTest, ListIsAnIndexedCopy) {
  Queue q;
  Fill(q, "lifo", {"a", "b", "c"});
  auto list = q.List();
  EXPECT_EQ(list, (std::vector<Item>{{1, "a", 0}, {2, "b", 1}, {3, "c", 2}}));
  list[0].Content = "changed";
  list.clear();
  EXPECT_EQ(q.Peek(), (Item{3, "c", 2}));
  EXPECT_EQ(q.List().front(), (Item{1, "a", 0}));
}

}  // namespace
}  // namespace kv::queue
