/*
 * Binds the three shortcut actions to system hotkeys or to the double-tap tracker, and serves as
 * the keyboard hook's client. applyLocked drops every registration and routes a double-tap toggle
 * to the tracker. It then parses the other bindings into chords, hands the whole set to the port
 * in one Replace, records the registered actions and joins the failures into lastErr_. Hotkey
 * presses, double taps and hook calls all end in a task on the runner, with the callback copied
 * out under mu_. Suspend and Resume count nested pauses, and an epoch cancels a pending delayed
 * re-apply once anything changes.
 */
#include "hotkey/manager.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <utility>

#include "applog/applog.h"
#include "hotkey/actions.h"
#include "hotkey/keys.h"

namespace kv::hotkey {
namespace {

// The hotkey port receives these flags unconverted, so the two sets of constants must agree.
static_assert(kModAlt == platform::hotkey_mod::kAlt && kModControl == platform::hotkey_mod::kControl &&
              kModShift == platform::hotkey_mod::kShift && kModWin == platform::hotkey_mod::kWin);

// Log lines of the fire operations, in action order.
constexpr std::array<std::string_view, 3> kFiredLines{
    "hotkey: toggle panel fired",
    "hotkey: plain paste fired",
    "hotkey: paste previous fired",
};

// ORs the flags together, e.g. Control 0x2 and Shift 0x4 give 0x6; a duplicate flag changes
// nothing.
uint32_t combineWinMods(const std::vector<uint32_t>& modifiers) {
  uint32_t mods = 0;
  for (const uint32_t flag : modifiers) mods |= flag;
  return mods;
}

// "<label>=<binding>: <cause>", the form of every failure of an apply.
std::string failureText(size_t action, std::string_view binding, std::string_view cause, std::string_view language) {
  return fmt::format("{}={}: {}", i18n::Text(kShortcutActions[action].label, language), binding, cause);
}

}  // namespace

Manager::Manager(TaskRunner& runner, platform::HotkeyPort& port, KeyboardHook& hook, Callback onTogglePanel)
    : runner_(runner), port_(port), hook_(hook), doubleTap_(runner.clock()) {
  actions_[kTogglePanel] = std::move(onTogglePanel);
  for (size_t i = 0; i < bindings_.size(); ++i) bindings_[i] = kShortcutActions[i].defaultBinding;
  // The registration thread only starts a task; the task takes mu_.
  port_.SetPressedHandler([this](platform::HotkeyId id) {
    runner_.Start([this, id](std::stop_token) { fireFromHotkey(id); });
  });
}

Manager::~Manager() {
  // Clears the pressed handler and makes the hook drop its pointers to this manager before the
  // members are destroyed.
  port_.SetPressedHandler({});
  hook_.forget(*this);
}

void Manager::SetOnPasteQueueHead(Callback callback) {
  std::lock_guard lock(mu_);
  onPasteQueueHead_ = std::move(callback);
}

void Manager::SetOnPastePlain(Callback callback) {
  std::lock_guard lock(mu_);
  actions_[kPlainPaste] = std::move(callback);
}

void Manager::SetOnPastePrevious(Callback callback) {
  std::lock_guard lock(mu_);
  actions_[kPastePrevious] = std::move(callback);
}

void Manager::SetQueuePasteOK(Predicate predicate) {
  std::lock_guard lock(mu_);
  queuePasteOK_ = std::move(predicate);
}

Result<> Manager::EnsureStarted() {
  std::lock_guard lock(mu_);
  // Once started, a second call neither installs nor applies again.
  if (active_) return {};
  // An install failure leaves active_ false, so a later call tries again.
  if (Result<> installed = hook_.startQueueIntercept(*this); !installed) return installed;
  active_ = true;
  // Bindings set and registered before the start are not registered twice.
  if (pause_.suspendCount == 0 && !appliedAll_) (void)applyLocked();  // its failures stay in lastErr_
  return {};
}

Result<> Manager::SetHotkeys(std::string_view toggle, std::string_view plainPaste, std::string_view pastePrevious,
                             bool winV) {
  std::lock_guard lock(mu_);
  // The bindings are stored even while suspended, so the last Resume applies the newest set.
  bindings_ = {NormalizeBinding(toggle), NormalizeBinding(plainPaste), NormalizeBinding(pastePrevious)};
  winV_ = winV;
  if (pause_.suspendCount > 0) return {};  // applied on the last Resume
  hook_.setWinVEnabled(winV_, this);
  return applyLocked();
}

void Manager::SetLanguage(std::string_view language) {
  std::lock_guard lock(mu_);
  language_ = i18n::NormalizeLang(language);
}

void Manager::Suspend() {
  std::lock_guard lock(mu_);
  ++pause_.resumeEpoch;
  // Only the first of nested Suspends unregisters. Two Suspends followed by one Resume leave
  // suspendCount at 1 and everything off. The epoch moves on with every call.
  if (pause_.suspendCount++ > 0) return;
  unregisterAllLocked();
  doubleTap_.setWant(DoubleTapKind::None);
  hook_.setWinVEnabled(false, this);
  applog::Log("hotkey: suspended (recording)");
}

void Manager::Resume() {
  uint64_t epoch = 0;
  {
    std::unique_lock lock(mu_);
    if (pause_.suspendCount == 0) {
      lock.unlock();
      applog::Log("hotkey: resume without active suspend");
      return;
    }
    // An inner Resume only lowers the count; only the Resume that reaches zero schedules the
    // re-apply.
    if (--pause_.suspendCount > 0) return;
    epoch = ++pause_.resumeEpoch;
  }
  // A Suspend or a newer Resume in the meantime moves the epoch on.
  runner_.After(kResumeDelay, [this, epoch](std::stop_token) {
    std::lock_guard lock(mu_);
    // A Suspend raised the epoch, or a later Resume scheduled its own task, so this one does
    // nothing.
    if (pause_.resumeEpoch != epoch || pause_.suspendCount != 0) return;
    hook_.setWinVEnabled(winV_, this);
    (void)applyLocked();
    applog::Log("hotkey: resumed");
  });
}

bool Manager::Active() const {
  std::lock_guard lock(mu_);
  return active_;
}

bool Manager::ShortcutsReady() const {
  std::lock_guard lock(mu_);
  if (pause_.suspendCount > 0) return true;
  if (!lastErr_.empty()) return false;
  // Counts the chords that should be registered: each non-empty optional binding, plus the toggle
  // unless it is a double tap. A double tap instead needs the tracker armed and the hook active.
  // Example: toggle "DoubleAlt", plain paste set, previous empty is ready with one chord
  // registered.
  const size_t optional = static_cast<size_t>(!bindings_[kPlainPaste].empty()) +
                          static_cast<size_t>(!bindings_[kPastePrevious].empty());
  if (ParseDoubleTapBinding(bindings_[kTogglePanel])) {
    return doubleTap_.wantKind() != DoubleTapKind::None && active_ && regs_.size() == optional;
  }
  return regs_.size() == optional + static_cast<size_t>(!bindings_[kTogglePanel].empty());
}

std::string Manager::LastApplyError() const {
  std::lock_guard lock(mu_);
  return lastErr_;
}

void Manager::Stop() {
  std::lock_guard lock(mu_);
  unregisterAllLocked();
  doubleTap_.setWant(DoubleTapKind::None);
  hook_.stopQueueIntercept();
  hook_.setWinVEnabled(false, nullptr);
  active_ = false;
}

Result<> Manager::applyLocked() {
  // Each apply starts from nothing, so a binding that was cleared also loses its registration.
  unregisterAllLocked();
  lastErr_.clear();

  const std::optional<DoubleTapKind> tap = ParseDoubleTapBinding(bindings_[kTogglePanel]);
  // A chord toggle sets the tracker to None, which switches double taps off.
  doubleTap_.setWant(tap.value_or(DoubleTapKind::None));
  if (tap) applog::Log("hotkey: double-tap registered open_panel={}", DoubleTapKindText(*tap));

  std::vector<std::string> failures;  // parse failures first, then registration failures
  std::vector<platform::HotkeyChord> requests;
  for (size_t i = 0; i < kShortcutActions.size(); ++i) {
    const std::string& text = bindings_[i];
    // An empty binding stays unregistered without counting as a failure.
    if (text.empty() || (i == kTogglePanel && tap)) continue;
    const Result<ParsedBinding> parsed = ParseBinding(text);
    if (!parsed) {
      std::string failure = failureText(i, text, parsed.error().message, language_);
      applog::Log("hotkey: skip {}", failure);
      failures.push_back(std::move(failure));
      continue;
    }
    requests.push_back({static_cast<platform::HotkeyId>(kShortcutActions[i].hotkeyId),
                        combineWinMods(parsed->modifiers), parsed->vk});
  }

  // Ids are taken as action index plus one, matching fireFromHotkey.
  const auto actionOf = [](platform::HotkeyId id) { return static_cast<size_t>(id - 1); };
  const Result<platform::HotkeyReplaceResult> answer = port_.Replace(requests);
  // A port-level failure registers nothing: regs_ stays empty and the message joins the parse
  // failures.
  if (!answer) {
    applog::Log("hotkey: register failed {}", answer.error().message);
    failures.push_back(answer.error().message);
  } else {
    for (const platform::HotkeyId id : answer->registered) {
      const size_t action = actionOf(id);
      regs_.push_back(action);
      applog::Log("hotkey: registered {}={}", kShortcutActions[action].id, bindings_[action]);
    }
    for (const platform::HotkeyFailure& refused : answer->failed) {
      const size_t action = actionOf(refused.id);
      std::string failure = failureText(action, bindings_[action], refused.message, language_);
      applog::Log("hotkey: register failed {}", failure);
      failures.push_back(std::move(failure));
    }
  }

  // EnsureStarted uses this to skip an apply when every binding is already registered.
  appliedAll_ = failures.empty();
  if (failures.empty()) return {};
  lastErr_ = fmt::format("{}", fmt::join(failures, "; "));
  return Fail(lastErr_);
}

void Manager::unregisterAllLocked() {
  regs_.clear();
  appliedAll_ = false;
  (void)port_.Replace({});
}

void Manager::fire(size_t action) {
  Callback callback;
  {
    std::lock_guard lock(mu_);
    // The callback is copied under mu_, so it runs in its own task without the lock, and a setter
    // replacing it meanwhile does not affect this fire.
    callback = actions_[action];
  }
  if (!callback) return;
  applog::Log("{}", kFiredLines[action]);
  runner_.Start([callback = std::move(callback)](std::stop_token) { callback(); });
}

void Manager::fireFromHotkey(platform::HotkeyId id) {
  // Ids outside 1..kShortcutActions.size() are ignored.
  if (id >= 1 && id <= kShortcutActions.size()) fire(static_cast<size_t>(id - 1));
}

void Manager::fireTogglePanel() { fire(kTogglePanel); }

void Manager::handleDoubleTapModifierDown(DoubleTapKind kind) { doubleTap_.onModifierDown(kind); }

void Manager::handleDoubleTapOtherKey() { doubleTap_.onOtherKey(); }

void Manager::handleDoubleTapModifierUp(DoubleTapKind kind) {
  {
    std::lock_guard lock(mu_);
    // While suspended, a release never reaches the tracker, so no double tap fires.
    if (pause_.suspendCount > 0) return;
  }
  if (!doubleTap_.onModifierUp(kind)) return;
  applog::Log("hotkey: double-tap {}", DoubleTapKindText(kind));
  fireTogglePanel();
}

bool Manager::queuePasteWanted() {
  std::lock_guard lock(mu_);
  // With no predicate set, a queue paste is never wanted.
  return queuePasteOK_ && queuePasteOK_();
}

bool Manager::handlePasteQueueHead() {
  // Suppression and the predicate are both asked again because either may have changed since the
  // hook checked. Returning false lets the key pass.
  if (hook_.cmdVSuppressed()) return false;
  Callback callback;
  {
    std::lock_guard lock(mu_);
    if (!queuePasteOK_ || !queuePasteOK_()) return false;
    callback = onPasteQueueHead_;
  }
  // With no callback set, no paste is reported, so the hook lets the Control+V through.
  if (!callback) return false;
  runner_.Start([callback = std::move(callback)](std::stop_token) { callback(); });
  return true;
}

// The hook thread only starts a task; a hook installed again in the meantime
// keeps the manager active.
void Manager::markHookStopped() {
  runner_.Start([this](std::stop_token) {
    std::lock_guard lock(mu_);
    if (!hook_.installed()) active_ = false;
  });
}

}  // namespace kv::hotkey
