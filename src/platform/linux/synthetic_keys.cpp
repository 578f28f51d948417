#include "platform/linux/synthetic_keys.h"

#include <X11/extensions/XTest.h>

namespace kv::platform::x11 {
namespace {

// An injected event comes back within milliseconds; a second is generous.
constexpr std::chrono::seconds kNoteLifetime{1};

}  // namespace

bool SyntheticKeys::Send(Display* display, KeyCode code, bool down) {
  int noted = 0;  // streams noted: the record stream, and the grab stream while grabbing
  {
    std::lock_guard lock(mu_);
    noted = grabbing_ ? 2 : 1;
    for (int stream = 0; stream < noted; ++stream) pending_[stream][{code, down}].push_back(std::chrono::steady_clock::now());
  }
  bool sent = XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime) != 0;
  XFlush(display);
  if (!sent) {
    std::lock_guard lock(mu_);
    for (int stream = 0; stream < noted; ++stream) pending_[stream][{code, down}].pop_back();
  }
  return sent;
}

void SyntheticKeys::SetGrabbing(bool grabbing) {
  std::lock_guard lock(mu_);
  grabbing_ = grabbing;
}

bool SyntheticKeys::Consume(Stream stream, KeyCode code, bool down) {
  std::lock_guard lock(mu_);
  auto& pending = pending_[static_cast<int>(stream)];
  auto it = pending.find({code, down});
  if (it == pending.end()) return false;
  auto& notes = it->second;
  const auto oldest = std::chrono::steady_clock::now() - kNoteLifetime;
  while (!notes.empty() && notes.front() < oldest) notes.pop_front();
  if (notes.empty()) {
    pending.erase(it);
    return false;
  }
  notes.pop_front();
  return true;
}

}  // namespace kv::platform::x11
