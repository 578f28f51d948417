#pragma once
// The CLIPBOARD selection through GtkClipboard. Every owner change (the
// program's own writes included) bumps the sequence number and wakes the
// listener. Reads ask the owner asynchronously on the GTK thread and wait for
// the answer on the caller's thread, with a bound: a read from the GTK thread
// itself would wait for its own loop and answers empty instead. An owner that
// does not answer costs its own copy only: once a newer owner is there, the
// read is given up soon, and the change is not asked about again. What the
// program writes stays owned by it until another client takes the selection;
// it is handed out on request, and every hand-out to another client counts as
// a fetch of the own write.
//
// X11 keeps no copy of a selection: it dies with its owner. A text the
// watcher recorded is therefore taken over when its owner goes (or hands it
// over through CLIPBOARD_MANAGER at exit) and served on, without counting as
// a change.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard_port.h"

namespace kv::platform::x11 {

// The target with which password managers mark a secret, and its value.
inline constexpr std::string_view kPasswordManagerHintTarget = "x-kde-passwordManagerHint";
inline constexpr std::string_view kPasswordManagerHintSecret = "secret";

class X11Clipboard final : public ClipboardPort {
 public:
  X11Clipboard();
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Needs a running GTK thread (see gtk_loop.h).
  Result<> Init() override;
  uint32_t SequenceNumber() override;
  bool HasPrivacyMarker() override;
  std::string ReadText() override;
  void WriteText(std::string_view text) override;
  std::optional<uint64_t> OwnWriteFetches() override;
  void ChangeSettled(uint32_t sequence, std::optional<std::string_view> recorded) override;
  bool RunListener(std::stop_token stop, const std::function<void()>& onChange) override;

 private:
  struct AnswerSignal;
  template <typename T>
  struct Pending;
  // What the owner offers, or the own write when the program owns the selection.
  struct Offer {
    std::vector<std::string> targets;
    std::optional<std::string> ownText;
  };
  // A CLIPBOARD_MANAGER SAVE_TARGETS request waiting for the watcher's
  // verdict (X11 Window, Atom and Time values).
  struct HandOver {
    unsigned long requestor;
    unsigned long property;
    unsigned long target;
    unsigned long time;
  };
  // A text and the change it belongs to.
  struct TextOfChange {
    uint32_t sequence = 0;
    std::optional<std::string> text;
  };

  static void onOwnerChange(void* clipboard, void* event, void* self);
  // GtkClipboard's get and clear callbacks of the own write, on the GTK thread.
  static void provideOwnText(void* clipboard, void* selectionData, unsigned info, void* self);
  static void onOwnTextCleared(void* clipboard, void* self);
  static int filterManagerRequest(void* xevent, void* event, void* self);

  // Posts `start` to the GTK thread and waits for the pending answer, the
  // bound, or a newer owner that has had a moment to supersede the request.
  template <typename T>
  std::optional<T> ask(std::function<void(std::shared_ptr<Pending<T>>)> start);
  std::optional<std::vector<std::string>> requestTargets();
  std::optional<std::string> requestContents(std::string_view target);
  std::string readOffered(const std::vector<std::string>& targets);
  void noteOwnerChange();

  // GTK thread only.
  bool ownsSelectionLocked();
  bool setOwnTextLocked(std::string text, bool takeOver);
  bool takeOverRecordedLocked();
  // The owner of a change went before the watcher's verdict on it: the
  // change shows only once the verdict keeps nothing, or after a bound.
  void awaitVerdictOnOrphanLocked();
  void endOrphanLocked(bool keptByVerdict);
  void becomeManagerLocked();
  void answerHandOversLocked(bool final);
  void answerHandOverLocked(const HandOver& request, bool kept);

  std::mutex initMu_;  // serialises Init; never held while mu_ is wanted on the GTK thread
  unsigned long handler_ = 0;
  std::atomic<void*> clipboard_{nullptr};  // GtkClipboard*, set once by Init
  std::mutex mu_;
  std::condition_variable_any changed_;
  std::atomic<uint32_t> sequence_{1};
  // A change whose owner did not answer: not asked about again.
  std::atomic<uint32_t> unanswered_{0};
  std::shared_ptr<AnswerSignal> answers_;
  // The last text read from another owner, as it came (the watcher records
  // it trimmed), and the change it belongs to.
  std::mutex lastReadMu_;
  TextOfChange lastRead_;

  // GTK thread only from here on.
  // The own write while the program owns the selection.
  std::optional<std::string> ownText_;
  // Whether ownText_ is a taken-over copy rather than a write of the program.
  bool ownTextTakenOver_ = false;
  // Take-overs whose owner-change has not come back yet.
  int takeOverEchoes_ = 0;
  TextOfChange settled_;  // the watcher's verdict: the recorded text, if any
  uint32_t orphaned_ = 0;   // a change whose owner went before its verdict came
  unsigned orphanTimer_ = 0;
  unsigned long managerWindow_ = 0;  // the X window owning CLIPBOARD_MANAGER; 0: another program does
  std::vector<HandOver> handOvers_;
  unsigned handOverTimer_ = 0;
  std::atomic<uint64_t> ownFetches_{0};
};

}  // namespace kv::platform::x11
