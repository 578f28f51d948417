#pragma once
// The clipboard watcher: notices every clipboard change, reads the new text
// and hands it to one handler exactly once, unless it must not be captured —
// a privacy marker, a refusing capture filter, an empty text, the program's
// own write, or a repeat of the previous text while duplicates are skipped.
// It is also the program's only way to read and write clipboard text, and it
// remembers its own writes so that a paste from the history is not recorded
// again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/task_runner.h"
#include "clipwatcher/shared_slot.h"
#include "platform/clipboard_port.h"

namespace kv::clipwatcher {

// Used when no listener can be set up.
inline constexpr std::chrono::milliseconds kPollInterval{100};
// How long after an own write a change with the written text counts as that
// write's echo, however often it comes.
inline constexpr std::chrono::milliseconds kSelfWriteWindow{400};
// How long an own write's mark waits for its first echo. Later, a change with
// the same text is the user's copy.
inline constexpr std::chrono::seconds kSelfWriteMarkLife{5};

struct Stats {
  uint64_t SeqChanges = 0;  // sequence-number changes noticed
  uint64_t Reads = 0;       // changes that passed the privacy marker and the capture filter
  uint64_t SelfWrites = 0;  // read texts taken as the program's own write
  uint64_t Dispatched = 0;  // texts handed to the handler

  bool operator==(const Stats&) const = default;
};

class Watcher {
 public:
  // Returns whether the text went into the history.
  using Handler = std::function<bool(const std::string& text)>;
  using CaptureFilter = std::function<bool()>;

  // The runner must be shut down, joining the watch task, before the
  // Watcher is destroyed.
  Watcher(platform::ClipboardPort& clipboard, TaskRunner& runner);
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Idempotent. The only error is the clipboard's initialisation failure.
  Result<> Start();
  // Idempotent; signals the watch task and does not wait for it.
  void Stop();

  // None: captured texts are dropped.
  void SetHandler(Handler handler);
  // Asked before every read; none: always capture.
  void SetCaptureFilter(CaptureFilter filter);
  void SetSkipDuplicates(bool skip);
  bool SkipDuplicates() const;


  // Empty when the clipboard holds no text or cannot be read.
  Result<std::string> ReadText();
  // Writes the text and marks it as the program's own. A write that fails
  // inside the clipboard is silent: the mark then stays pending for
  // kSelfWriteMarkLife.
  Result<> WriteText(std::string_view text);
  // True while an own write's mark is pending and younger than kSelfWriteWindow.
  bool SelfWriteVisible() const;
  // See ClipboardPort::OwnWriteFetches.
  std::optional<uint64_t> OwnWriteFetches() { return clipboard_.OwnWriteFetches(); }

  clipwatcher::Stats Stats() const;

 private:
  // A pending self write: trimmed content, never empty. Times are monotonic
  // nanoseconds.
  struct Mark {
    std::string content;
    int64_t deadline;  // visible to SelfWriteVisible until then
    int64_t expires;   // taken as the program's own until then
  };
  // The text of the last own write (trimmed, possibly empty) and the end of
  // its window: its echoes inside the window are never recorded.
  struct Echo {
    std::string content;
    int64_t until;
  };
  // Belongs to the running watch loop.
  struct LoopState {
    uint32_t lastSeq;
    std::string lastDispatched;  // empty: nothing dispatched yet
    bool lastRecorded = false;   // whether the handler kept lastDispatched
  };

  void watch(std::stop_token stop);
  void handlePossibleChange(LoopState& loop);
  // The text of the change when it is (or already was) in the history.
  std::optional<std::string> captureChange(LoopState& loop, uint32_t seq);
  bool dispatch(LoopState& loop, const std::string& text);
  bool isOwnWrite(const std::string& text);
  bool consumeSelfWrite(const std::string& text);
  // Opens the echo window and stores a fresh mark (null for a blank text).
  std::shared_ptr<const Mark> markSelfWrite(std::string_view text);
  std::shared_ptr<const Mark> newMark(std::string content) const;
  void openEchoWindow(std::string content);
  void pollUntilStopped(LoopState& loop, std::stop_token stop);
  int64_t now() const;

  platform::ClipboardPort& clipboard_;
  TaskRunner& runner_;

  mutable std::mutex mu_;  // guards the four fields below
  Handler handler_;
  CaptureFilter captureFilter_;
  bool running_ = false;
  std::stop_source cancel_;

  // Monotonic nanoseconds from the runner's clock: an interval must not
  // stretch or shrink when the wall clock is set, and tests move it.
  SharedSlot<const Echo> echo_;       // null: no own write yet
  SharedSlot<const Mark> selfWrite_;  // null: no mark pending
  std::atomic<bool> skipDup_{false};

  std::atomic<uint64_t> seqChanges_{0};
  std::atomic<uint64_t> reads_{0};
  std::atomic<uint64_t> selfWrites_{0};
  std::atomic<uint64_t> dispatched_{0};
};

}  // namespace kv::clipwatcher
