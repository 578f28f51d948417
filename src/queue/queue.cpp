#include "queue/queue.h"

#include <algorithm>
#include <mutex>

namespace kv::queue {

std::string_view Queue::Mode() const {
  std::shared_lock lock(mu_);
  return lifo_ ? kModeLifo : kModeFifo;
}

bool Queue::IsEnabled() const {
  std::shared_lock lock(mu_);
  return enabled_;
}

int Queue::Len() const {
  std::shared_lock lock(mu_);
  return static_cast<int>(items_.size());
}

int Queue::NextIndex() const {
  std::shared_lock lock(mu_);
  return headLocked();
}

std::optional<Item> Queue::Peek() const {
  std::shared_lock lock(mu_);
  if (items_.empty()) return std::nullopt;
  return handOutLocked(headLocked());
}

std::optional<Item> Queue::Last() const {
  std::shared_lock lock(mu_);
  if (items_.empty()) return std::nullopt;
  return handOutLocked(static_cast<int>(items_.size()) - 1);
}

std::vector<Item> Queue::List() const {
  std::shared_lock lock(mu_);
  std::vector<Item> out;
  out.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) out.push_back(handOutLocked(static_cast<int>(i)));
  return out;
}

void Queue::SetMode(std::string_view mode) {
  std::unique_lock lock(mu_);
  lifo_ = mode == kModeLifo;
}

void Queue::Enable(bool on) {
  std::unique_lock lock(mu_);
  enabled_ = on;
}

bool Queue::Enqueue(std::string_view text) {
  std::unique_lock lock(mu_);
  return appendLocked(text);
}

bool Queue::Push(std::string_view text) {
  std::unique_lock lock(mu_);
  return appendLocked(text);
}

std::optional<Item> Queue::Dequeue() {
  std::unique_lock lock(mu_);
  if (items_.empty()) return std::nullopt;
  const int head = headLocked();
  Item item = handOutLocked(head);
  items_.erase(items_.begin() + head);
  return item;
}

std::optional<Item> Queue::UndoLast() {
  std::unique_lock lock(mu_);
  if (items_.empty()) return std::nullopt;
  Item item = handOutLocked(static_cast<int>(items_.size()) - 1);
  items_.pop_back();
  return item;
}

bool Queue::RestoreHead(const Item& item) {
  std::unique_lock lock(mu_);
  if (!enabled_ || item.Content.empty()) return false;
  const bool queued = std::ranges::any_of(items_, [&](const Item& it) { return it.ID == item.ID; });
  if (queued) return false;
  Item stored{item.ID, item.Content, 0};
  if (lifo_) {
    items_.push_back(std::move(stored));
  } else {
    items_.insert(items_.begin(), std::move(stored));
  }
  return true;
}

bool Queue::Remove(int position) {
  std::unique_lock lock(mu_);
  if (position < 0 || position >= static_cast<int>(items_.size())) return false;
  items_.erase(items_.begin() + position);
  return true;
}

bool Queue::Reorder(int from, int to) {
  std::unique_lock lock(mu_);
  const int n = static_cast<int>(items_.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
  const auto first = items_.begin();
  if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  } else {
    std::rotate(first + to, first + from, first + from + 1);
  }
  return true;
}

void Queue::Clear() {
  std::unique_lock lock(mu_);
  items_.clear();
}

bool Queue::appendLocked(std::string_view text) {
  if (!enabled_ || text.empty() || items_.size() >= static_cast<size_t>(kCapacity)) return false;
  items_.push_back(Item{++nextID_, std::string(text), 0});
  return true;
}

int Queue::headLocked() const {
  if (items_.empty()) return -1;
  return lifo_ ? static_cast<int>(items_.size()) - 1 : 0;
}

Item Queue::handOutLocked(int position) const {
  Item item = items_[static_cast<size_t>(position)];
  item.Index = position;
  return item;
}

}  // namespace kv::queue
