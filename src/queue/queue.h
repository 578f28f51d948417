#pragma once
// The paste queue: the texts waiting to be pasted one after another, an on/off
// switch and the order mode. In-memory only; the switch and the mode are
// persisted by the queue service, the entries live as long as the process.

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kv::queue {

// One queued text. Index is the entry's position when it was handed out
// (Peek, Dequeue, List, ...); entries inside the queue keep 0.
struct Item {
  int64_t ID = 0;
  std::string Content;
  int Index = 0;

  bool operator==(const Item&) const = default;
};

inline constexpr std::string_view kModeFifo = "fifo";
inline constexpr std::string_view kModeLifo = "lifo";

// Adding stops at this many entries; nothing is ever dropped to make room.
inline constexpr int kCapacity = 500;

// Thread-safe: every operation holds the lock for its whole duration, shared
// for readers and exclusive for writers. A sequence of calls is not atomic.
class Queue {
 public:
  // Off, "fifo", empty, no identifier handed out yet.
  Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Readers.
  std::string_view Mode() const;  // kModeFifo or kModeLifo
  bool IsEnabled() const;
  int Len() const;
  // Position of the head: 0 in "fifo", the last position in "lifo"; -1 when empty.
  int NextIndex() const;
  // The head, with Index set to its position.
  std::optional<Item> Peek() const;
  // The entry at the last position, with Index set to that position.
  std::optional<Item> Last() const;
  // A copy of all entries in list order, each with Index = its position.
  std::vector<Item> List() const;

  // Writers.
  // Exactly "lifo" selects lifo; any other text selects fifo.
  void SetMode(std::string_view mode);
  // Flips the switch only; the entries stay.
  void Enable(bool on);
  // Appends the text with a new ID. Refused (false) while off, for an empty
  // text, or at capacity. Enqueue is the capture path, Push the user's; both
  // follow the same rules.
  bool Enqueue(std::string_view text);
  bool Push(std::string_view text);
  // Removes the head and returns it with the position it had. Works while off.
  std::optional<Item> Dequeue();
  // Removes the entry at the last position whatever the mode: takes back the
  // most recently queued entry unless the list was reordered since.
  std::optional<Item> UndoLast();
  // Puts a handed-out entry back so that the next Peek/Dequeue returns it,
  // keeping its ID and ignoring the capacity. Does nothing (false) while off,
  // for an empty text, or when an entry with the same ID is still queued:
  // IDs stay unique and a repeated restore cannot queue one text twice.
  bool RestoreHead(const Item& item);
  // False for a position outside 0 <= position < Len().
  bool Remove(int position);
  // Moves the entry at `from` so that it ends at `to`, the others keeping
  // their order. False (and no change) when either position is out of range
  // or they are equal.
  bool Reorder(int from, int to);
  // Drops all entries; the ID counter, the switch and the mode stay.
  void Clear();

 private:
  bool appendLocked(std::string_view text);
  int headLocked() const;
  Item handOutLocked(int position) const;

  mutable std::shared_mutex mu_;
  std::vector<Item> items_;
  bool enabled_ = false;
  bool lifo_ = false;
  int64_t nextID_ = 0;  // the last ID handed out; never reset
};

}  // namespace kv::queue
