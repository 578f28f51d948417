#pragma once
// The simulated desktop's clipboard: text with extra format names, a sequence
// number bumped on every change, change notifications for a listener, and
// switchable faults. Thread-safe.
//
// Tests drive it as "another application": Copy returns only once every
// running listener has handled the change, so what the listener's thread did
// with it is visible right after the call. Without a listener (polling) Copy
// just changes the content.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clipboard_port.h"

namespace kv::platform::sim {

class SimClipboard final : public ClipboardPort {
 public:
  SimClipboard() = default;
  SimClipboard(const SimClipboard&) = delete;
  SimClipboard& operator=(const SimClipboard&) = delete;

  // ClipboardPort. WriteText is the program's own write: it replaces content
  // and formats, bumps the sequence and notifies listeners without waiting.
  Result<> Init() override;
  uint32_t SequenceNumber() override;
  bool HasPrivacyMarker() override;
  std::string ReadText() override;
  void WriteText(std::string_view text) override;
  bool RunListener(std::stop_token stop, const std::function<void()>& onChange) override;

  // Another application copies `text`, offering `formats` beside it.
  void Copy(std::string_view text, std::vector<std::string> formats = {});
  // Blocks until a listener is set up.
  void WaitUntilListening();
  // Blocks until every running listener has handled every change so far.
  void WaitUntilHandled();

  // Faults. Each stays until changed, except DropNextWrite (one write).
  void SetInitError(std::string message);  // empty: Init succeeds
  void SetListenerFails(bool fails);       // RunListener returns false at once
  void DropNextWrite();                    // the next WriteText changes nothing
  void SetReadsFail(bool fail);            // ReadText returns empty text

  // Inspection; none of these counts as a read.
  std::string Text() const;
  uint64_t Writes() const;        // WriteText calls, dropped ones included
  uint64_t Reads() const;         // ReadText calls, failed ones included
  uint64_t ListenerRuns() const;  // RunListener calls, refused ones included

 private:
  struct Listener {
    std::thread::id thread;
    uint64_t handled;  // changes handled, comparable with posted_
  };

  // Returns the change's ticket for allHandledLocked.
  uint64_t changeLocked(std::string_view text, std::vector<std::string> formats);
  // A listener's own thread never waits for itself.
  bool allHandledLocked(uint64_t ticket) const;

  mutable std::mutex mu_;
  std::condition_variable_any changed_;
  std::string text_;
  std::vector<std::string> formats_;
  uint32_t sequence_ = 1;
  uint64_t posted_ = 0;  // changes so far
  std::list<Listener*> listeners_;

  std::string init_error_;
  bool listener_fails_ = false;
  bool drop_next_write_ = false;
  bool reads_fail_ = false;

  uint64_t writes_ = 0;
  uint64_t reads_ = 0;
  uint64_t listener_runs_ = 0;
};

}  // namespace kv::platform::sim
