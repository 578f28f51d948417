/*
 * Simulates the desktop shell with its own UI thread. A core shared by the shell, its windows and
 * its trays holds a job queue that loop() drains on that thread, plus all window, tray, dialog and
 * page state under one mutex. Calls from other threads reach the UI thread through runAndWait,
 * which queues a function and blocks until the loop has run it or has ended. User actions run that
 * way and then wait once more, so the focus events they posted have fired by the time they return.
 * Dialogs are answered from a scripted queue, and ending destroys every window and tray and wakes
 * every waiter.
 */
#include "platform/sim/shell.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kv::platform::sim {
namespace detail {

// Everything the shell, its windows and its trays share. One mutex guards all
// of it; callbacks are copied out and called without it.
struct SimShellCore {
  // finished and ran are shared with the caller waiting in runAndWait, so it can tell a function
  // that ran from one dropped when the loop ended.
  struct Job {
    std::function<void()> fn;
    std::shared_ptr<bool> finished;  // null for posted events nobody waits for
    std::shared_ptr<bool> ran;
  };

  // The callbacks and hook are cleared when the window is destroyed; the state stays readable
  // after that.
  struct WindowEntry {
    SimWindowState state;
    std::vector<std::function<void()>> onGained;
    std::vector<std::function<void()>> onLost;
    std::function<shell::CloseDecision()> closingHook;
  };

  // Trays are addressed by their index in trays and are never erased, only marked removed, so the
  // index each SimTray holds stays valid.
  struct TrayEntry {
    SimTrayState state;
    std::function<void()> onClick;
    std::function<void()> onRightClick;
  };

  // desktop may be null, and every use checks it first.
  explicit SimShellCore(SimDesktop* d) : desktop(d) {}

  // The constructor sets uiThread while holding mu, and loop() takes mu before it runs anything,
  // so the id is in place before the first job runs.
  bool onUiThread() const { return std::this_thread::get_id() == uiThread; }

  // Returns a copy made under the lock, so the caller can use it after mu is released.
  template <typename T>
  T read(const T& field) const {
    std::lock_guard lock(mu);
    return field;
  }

  template <typename T>
  void write(T& field, T value) {
    std::lock_guard lock(mu);
    field = std::move(value);
  }

  // Notes a window or tray call made off the UI thread.
  void noteThreadLocked(std::string_view op) {
    // The call still goes ahead; only its name is recorded, for OffUiThreadCalls.
    if (!onUiThread()) offUi.emplace_back(op);
  }

  // Jobs posted here have no finished flag, so nobody waits for them and they are dropped unrun if
  // the loop ends first.
  void postLocked(std::function<void()> fn) {
    jobs.push_back({std::move(fn), nullptr, nullptr});
    work.notify_one();
  }

  // Returns false without running fn once the shell has ended. On the UI thread fn runs inline,
  // because queuing it and waiting would block the loop that has to run it. Elsewhere it returns
  // ran, which stays false when the loop ends before reaching the job.
  bool runAndWait(std::function<void()> fn) {
    std::unique_lock lock(mu);
    if (ended) return false;
    if (onUiThread()) {
      lock.unlock();
      fn();
      return true;
    }
    auto finished = std::make_shared<bool>(false);
    auto ran = std::make_shared<bool>(false);
    jobs.push_back({std::move(fn), finished, ran});
    work.notify_one();
    changed.wait(lock, [&] { return *finished; });
    return *ran;
  }

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      // ended is checked before the queue, so jobs still pending when the shell ends are abandoned
      // rather than run.
      work.wait(lock, [&] { return ended || !jobs.empty(); });
      if (ended) break;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      // The job runs without the lock because most jobs take mu themselves.
      lock.unlock();
      job.fn();
      lock.lock();
      if (job.finished) {
        *job.finished = true;
        *job.ran = true;
        changed.notify_all();
      }
    }
    // Whoever still waits is released without their function having run.
    for (Job& job : jobs) {
      if (job.finished) *job.finished = true;
    }
    jobs.clear();
    changed.notify_all();
  }

  // Null for an unknown or closed window, and for every window once the shell has ended.
  WindowEntry* liveWindowLocked(WindowId handle) {
    const auto it = windows.find(handle);
    return it == windows.end() || it->second.state.closed || ended ? nullptr : &it->second;
  }

  // The shell window with the focus changes; each change posts its events
  // (or keeps them while the window manager lags).
  void moveFocusLocked(WindowId target) {
    // Moving focus to the window that already has it posts no events.
    if (focused == target) return;
    if (WindowEntry* previous = liveWindowLocked(focused)) {
      previous->state.focused = false;
      postFocusEventLocked([this, h = focused] { fireFocus(h, false); });
      // The desktop's foreground is cleared only if it is still this window, so a foreground that
      // another window took is left alone.
      if (desktop && desktop->ForegroundWindow() == focused) desktop->SetForeground(0);
    }
    // focused is set even when target is not live; 0 means no shell window has focus.
    focused = target;
    if (WindowEntry* next = liveWindowLocked(target)) {
      next->state.focused = true;
      postFocusEventLocked([this, target] { fireFocus(target, true); });
      if (desktop) desktop->SetForeground(target);
    }
  }

  // While focus is held, events pile up in order and are posted only by
  // deliverHeldFocusEventsLocked.
  void postFocusEventLocked(std::function<void()> fire) {
    if (focusHeld) {
      heldFocusEvents.push_back(std::move(fire));
    } else {
      postLocked(std::move(fire));
    }
  }

  void deliverHeldFocusEventsLocked() {
    for (std::function<void()>& fire : heldFocusEvents) postLocked(std::move(fire));
    heldFocusEvents.clear();
  }

  // Runs as a posted job, so the window may have closed since it was posted; liveness is checked
  // again. The callbacks are copied and called without the lock, so they can call back into the
  // window.
  void fireFocus(WindowId handle, bool gained) {
    std::vector<std::function<void()>> callbacks;
    {
      std::lock_guard lock(mu);
      WindowEntry* entry = liveWindowLocked(handle);
      if (!entry) return;
      callbacks = gained ? entry->onGained : entry->onLost;
    }
    for (const auto& callback : callbacks) callback();
  }

  // The window goes without asking its hook and without events.
  void destroyLocked(WindowId handle) {
    // at() throws for an unknown handle; every caller passes a handle from windows or windowOrder
    // or one it has already looked up.
    WindowEntry& entry = windows.at(handle);
    if (entry.state.closed) return;
    entry.state.closed = true;
    entry.state.visible = false;
    entry.state.focused = false;
    // Callbacks may hold the window; dropping them breaks such cycles.
    entry.onGained.clear();
    entry.onLost.clear();
    entry.closingHook = nullptr;
    // Focus is dropped here without posting a lost event.
    if (focused == handle) focused = 0;
    if (desktop) desktop->CloseWindow(handle);
  }

  // On the UI thread.
  bool closeWindow(WindowId handle) {
    // The hook is called without the lock, because it may call window methods. Liveness is checked
    // again afterwards, since the hook may have closed the window itself. The result is true
    // whenever the window was live, even if the hook cancelled.
    std::function<shell::CloseDecision()> hook;
    {
      std::lock_guard lock(mu);
      WindowEntry* entry = liveWindowLocked(handle);
      if (!entry) return false;
      hook = entry->closingHook;
    }
    if (hook && hook() == shell::CloseDecision::Cancel) return true;
    std::lock_guard lock(mu);
    if (liveWindowLocked(handle)) destroyLocked(handle);
    return true;
  }

  // Windows and trays go, the loop ends. Lock held.
  void endLocked() {
    // destroyLocked skips windows that are already closed.
    for (WindowId handle : windowOrder) destroyLocked(handle);
    for (TrayEntry& tray : trays) {
      tray.state.removed = true;
      tray.onClick = nullptr;
      tray.onRightClick = nullptr;
      tray.state.menu.clear();
    }
    // A quit runs as a job, so the loop still marks that job finished and ran before it sees ended
    // and stops.
    ended = true;
    work.notify_all();
    changed.notify_all();
  }

  // On the UI thread.
  bool quit() {
    // A guard that answers false stops the quit: no shutdown hook, no ending, and false is
    // returned. The shutdown hook runs before any window is destroyed.
    std::function<bool()> guard;
    std::function<void()> shutdown;
    {
      std::lock_guard lock(mu);
      guard = quitGuard;
      shutdown = shutdownHook;
    }
    if (guard && !guard()) return false;
    if (shutdown) shutdown();
    std::lock_guard lock(mu);
    endLocked();
    return true;
  }

  TrayEntry* liveTrayLocked(size_t index) {
    return index < trays.size() && !trays[index].state.removed ? &trays[index] : nullptr;
  }

  // The user acts on the latest tray.
  TrayEntry* userTrayLocked() { return trays.empty() ? nullptr : liveTrayLocked(trays.size() - 1); }

  // On the UI thread: runs the tray's handler; false without one.
  bool clickTray(std::function<void()> TrayEntry::*slot) {
    // The pointer to member selects onClick or onRightClick, so one routine serves both clicks.
    std::function<void()> handler;
    {
      std::lock_guard lock(mu);
      if (TrayEntry* tray = userTrayLocked()) handler = tray->*slot;
    }
    if (handler) handler();
    // The result says whether a handler existed, not what it did.
    return static_cast<bool>(handler);
  }

  // Records the dialog and answers it with the next scripted answer, on the UI thread.
  template <typename T, typename Answer>
  Result<T> showDialog(ShownDialog dialog, Answer answer) {
    // This failure is what remains when runAndWait returns false because the shell has ended.
    Result<T> result = Fail(std::string("sim: the application has ended"));
    runAndWait([&] {
      std::lock_guard lock(mu);
      // The dialog is recorded before it is answered, so Dialogs lists it even when the answer is
      // a failure.
      dialogs.push_back(dialog);
      result = answer(nextAnswerLocked());
    });
    return result;
  }

  DialogAnswer nextAnswerLocked() {
    // An empty script answers as if the user closed the dialog.
    if (script.empty()) return DialogAnswer::Dismiss();
    DialogAnswer answer = std::move(script.front());
    script.pop_front();
    return answer;
  }

  SimDesktop* const desktop;

  mutable std::mutex mu;
  std::condition_variable work;     // jobs or ended, for the loop
  std::condition_variable changed;  // a job finished or the loop ended
  std::thread::id uiThread;
  std::deque<Job> jobs;
  bool ended = false;
  bool running = false;  // Run was called

  std::map<WindowId, WindowEntry> windows;
  std::vector<WindowId> windowOrder;
  // Used only when there is no desktop; each new window takes it, and it advances by 0x10.
  WindowId nextHandle = 0x20010;
  WindowId focused = 0;
  // A lagging window manager: focus requests and focus events wait.
  bool focusHeld = false;
  // Only the latest Focus request made while focus is held is kept.
  WindowId heldFocusRequest = 0;
  std::vector<std::function<void()>> heldFocusEvents;
  std::vector<TrayEntry> trays;

  std::function<bool()> quitGuard;
  std::function<void()> shutdownHook;
  std::function<void(bool)> reopenHandler;
  shell::PageCallHandler pageCallHandler;

  std::deque<DialogAnswer> script;
  std::vector<ShownDialog> dialogs;
  std::vector<PageEvent> pageEvents;
  std::vector<std::string> offUi;
};

}  // namespace detail

namespace {

using detail::SimShellCore;

// A handle onto one window entry in the shared core, which it keeps alive. Once the window is
// closed or the shell has ended, setters do nothing and getters return their defaults.
class SimWebWindow final : public shell::WebWindow {
 public:
  SimWebWindow(std::shared_ptr<SimShellCore> core, WindowId handle) : core_(std::move(core)), handle_(handle) {}

  void Show() override {
    change("WebWindow.Show", [](SimShellCore::WindowEntry& w) {
      w.state.visible = true;
      w.state.webViewThrottled = false;
    });
  }

  // Hiding throttles the web view, and if the window had focus it loses it, which posts a lost
  // event.
  void Hide() override {
    change("WebWindow.Hide", [this](SimShellCore::WindowEntry& w) {
      w.state.visible = false;
      w.state.webViewThrottled = true;
      if (core_->focused == handle_) core_->moveFocusLocked(0);
    });
  }

  // A hidden or minimised window ignores the request. While focus is held the request is only
  // recorded, and GrantHeldFocus applies it.
  void Focus() override {
    change("WebWindow.Focus", [this](SimShellCore::WindowEntry& w) {
      if (!w.state.visible || w.state.minimised) return;
      if (core_->focusHeld) {
        core_->heldFocusRequest = handle_;
      } else {
        core_->moveFocusLocked(handle_);
      }
    });
  }

  void Unminimise() override {
    change("WebWindow.Unminimise", [](SimShellCore::WindowEntry& w) { w.state.minimised = false; });
  }

  // closeWindow runs here on the calling thread, so the closing hook runs on this thread too.
  void Close() override {
    {
      std::lock_guard lock(core_->mu);
      core_->noteThreadLocked("WebWindow.Close");
    }
    core_->closeWindow(handle_);
  }

  void SetAlwaysOnTop(bool on) override {
    change("WebWindow.SetAlwaysOnTop", [on](SimShellCore::WindowEntry& w) { w.state.alwaysOnTop = on; });
  }

  void SetTitle(std::string title) override {
    change("WebWindow.SetTitle", [&title](SimShellCore::WindowEntry& w) { w.state.options.title = std::move(title); });
  }

  void SetSize(Size size) override {
    change("WebWindow.SetSize", [this, size](SimShellCore::WindowEntry& w) {
      // Like a desktop's, the window never gets smaller than its minimum size.
      w.state.size = {std::max(size.width, w.state.options.minSize.width),
                      std::max(size.height, w.state.options.minSize.height)};
      if (SimDesktop* desktop = core_->desktop) {
        // The top-left corner is kept; a window the desktop does not know starts from the origin.
        const Rect rect = desktop->WindowRect(handle_).value_or(Rect{});
        desktop->SetWindowRect(handle_, Rect::At({rect.left, rect.top}, w.state.size));
      }
    });
  }

  Size GetSize() const override {
    return query<Size>("WebWindow.GetSize", {}, [](const SimWindowState& s) { return s.size; });
  }
  bool IsVisible() const override {
    return query<bool>("WebWindow.IsVisible", false, [](const SimWindowState& s) { return s.visible; });
  }
  bool IsFocused() const override {
    return query<bool>("WebWindow.IsFocused", false, [](const SimWindowState& s) { return s.focused; });
  }
  bool IsMinimised() const override {
    return query<bool>("WebWindow.IsMinimised", false, [](const SimWindowState& s) { return s.minimised; });
  }
  WindowId NativeHandle() const override {
    return query<WindowId>("WebWindow.NativeHandle", 0, [](const SimWindowState& s) { return s.handle; });
  }

  void OnFocusGained(std::function<void()> callback) override {
    change("WebWindow.OnFocusGained",
           [&callback](SimShellCore::WindowEntry& w) { w.onGained.push_back(std::move(callback)); });
  }

  void OnFocusLost(std::function<void()> callback) override {
    change("WebWindow.OnFocusLost",
           [&callback](SimShellCore::WindowEntry& w) { w.onLost.push_back(std::move(callback)); });
  }

  void SetClosingHook(std::function<shell::CloseDecision()> hook) override {
    change("WebWindow.SetClosingHook", [&hook](SimShellCore::WindowEntry& w) { w.closingHook = std::move(hook); });
  }

 private:
  template <typename Fn>
  void change(std::string_view op, Fn fn) {
    std::lock_guard lock(core_->mu);
    core_->noteThreadLocked(op);
    if (SimShellCore::WindowEntry* w = core_->liveWindowLocked(handle_)) fn(*w);
  }

  template <typename T, typename Fn>
  T query(std::string_view op, T closed, Fn fn) const {
    std::lock_guard lock(core_->mu);
    core_->noteThreadLocked(op);
    const SimShellCore::WindowEntry* w = core_->liveWindowLocked(handle_);
    return w ? fn(w->state) : closed;
  }

  std::shared_ptr<SimShellCore> core_;
  const WindowId handle_;
};

// Refers to its tray by index; once the shell ends every tray is marked removed, and calls do
// nothing.
class SimTray final : public shell::Tray {
 public:
  SimTray(std::shared_ptr<SimShellCore> core, size_t index) : core_(std::move(core)), index_(index) {}

  void SetTooltip(std::string text) override {
    change("Tray.SetTooltip", [&](SimShellCore::TrayEntry& t) { t.state.tooltip = std::move(text); });
  }
  void SetIcon(std::vector<uint8_t> png) override {
    change("Tray.SetIcon", [&](SimShellCore::TrayEntry& t) { t.state.icon = std::move(png); });
  }
  void SetMenu(std::vector<shell::MenuItem> items) override {
    change("Tray.SetMenu", [&](SimShellCore::TrayEntry& t) { t.state.menu = std::move(items); });
  }
  void OpenMenu() override {
    change("Tray.OpenMenu", [](SimShellCore::TrayEntry& t) { ++t.state.menuOpens; });
  }
  void SetClickHandler(std::function<void()> handler) override {
    change("Tray.SetClickHandler", [&](SimShellCore::TrayEntry& t) { t.onClick = std::move(handler); });
  }
  void SetRightClickHandler(std::function<void()> handler) override {
    change("Tray.SetRightClickHandler", [&](SimShellCore::TrayEntry& t) { t.onRightClick = std::move(handler); });
  }

 private:
  template <typename Fn>
  void change(std::string_view op, Fn fn) {
    std::lock_guard lock(core_->mu);
    core_->noteThreadLocked(op);
    if (SimShellCore::TrayEntry* t = core_->liveTrayLocked(index_)) fn(*t);
  }

  std::shared_ptr<SimShellCore> core_;
  const size_t index_;
};

// Turns a scripted answer into a button index, or nullopt for a dismissed dialog. A dialog without
// buttons counts as having one OK button, so index 0 is valid. For example, Enter with no default
// button picks 0, and Escape with cancel button 2 on a two-button dialog fails with "cancel button
// 2 of 2 buttons".
Result<std::optional<size_t>> answerMessage(const DialogAnswer& answer, const shell::MessageDialogOptions& dialog) {
  const size_t buttons = std::max<size_t>(dialog.buttons.size(), 1);  // none: the platform's OK
  const auto pick = [&](std::optional<size_t> index, std::string_view role) -> Result<std::optional<size_t>> {
    if (index && *index >= buttons) {
      return Fail("sim: " + std::string(role) + " button " + std::to_string(*index) + " of " +
                  std::to_string(buttons) + " buttons");
    }
    return index;
  };
  switch (answer.type) {
    case DialogAnswer::Type::Button: {
      // Buttons are matched by label, and the first match wins.
      const auto it = std::ranges::find(dialog.buttons, answer.text);
      if (it == dialog.buttons.end()) return Fail("sim: no button \"" + answer.text + "\" in the dialog");
      return static_cast<size_t>(it - dialog.buttons.begin());
    }
    case DialogAnswer::Type::Enter: return pick(dialog.defaultButton.value_or(0), "default");
    // Without a cancel button, Escape dismisses the dialog.
    case DialogAnswer::Type::Escape: return pick(dialog.cancelButton, "cancel");
    case DialogAnswer::Type::Dismiss: return std::nullopt;
    case DialogAnswer::Type::Path: return Fail(std::string("sim: a path does not answer a message dialog"));
    case DialogAnswer::Type::Fail: return Fail(answer.text);
  }
  // Reached only for a value outside the listed types.
  return std::nullopt;
}

// Escape and Dismiss both cancel a file dialog, a path answers it, and a button or Enter fails.
Result<std::optional<std::string>> answerFile(const DialogAnswer& answer) {
  switch (answer.type) {
    case DialogAnswer::Type::Path: return answer.text;
    case DialogAnswer::Type::Escape:
    case DialogAnswer::Type::Dismiss: return std::nullopt;
    case DialogAnswer::Type::Fail: return Fail(answer.text);
    case DialogAnswer::Type::Button:
    case DialogAnswer::Type::Enter: break;
  }
  return Fail(std::string("sim: a button does not answer a file dialog"));
}

}  // namespace

// The lock is held while the thread starts, so the loop cannot run a job before uiThread is
// recorded.
SimShell::SimShell(SimDesktop* desktop) : core_(std::make_shared<SimShellCore>(desktop)) {
  std::lock_guard lock(core_->mu);
  ui_ = std::thread([core = core_] { core->loop(); });
  core_->uiThread = ui_.get_id();
}

// Unlike endLocked, this leaves windows and trays as they are; the loop releases any pending
// waiters before the join returns.
SimShell::~SimShell() {
  {
    std::lock_guard lock(core_->mu);
    core_->ended = true;
    core_->work.notify_all();
  }
  ui_.join();
}

// The empty job is queued behind the focus events the action posted, and the queue runs in order,
// so those events have fired when this returns. Called on the UI thread, both functions run inline
// and the posted events are still queued.
bool SimShell::userAction(std::function<bool()> action) {
  bool done = false;
  if (!core_->runAndWait([&] { done = action(); })) return false;
  core_->runAndWait([] {});  // the focus events it posted
  return done;
}

// Only a visible window takes focus; a minimised one is restored first.
bool SimShell::UserFocus(WindowId window) {
  return userAction([this, window] {
    std::lock_guard lock(core_->mu);
    SimShellCore::WindowEntry* w = core_->liveWindowLocked(window);
    if (!w || !w->state.visible) return false;
    w->state.minimised = false;
    core_->moveFocusLocked(window);
    return true;
  });
}

// other can be any window, such as another process's; the shell's window loses focus and the
// desktop's foreground moves to other.
bool SimShell::UserFocusElsewhere(WindowId other) {
  return userAction([this, other] {
    std::lock_guard lock(core_->mu);
    core_->moveFocusLocked(0);
    if (core_->desktop) core_->desktop->SetForeground(other);
    return true;
  });
}

// Affects later focus moves only; events already posted still fire.
void SimShell::HoldFocus() {
  std::lock_guard lock(core_->mu);
  core_->focusHeld = true;
}

// Posts the events held so far but keeps holding later ones.
bool SimShell::DeliverHeldFocusEvents() {
  return userAction([this] {
    std::lock_guard lock(core_->mu);
    core_->deliverHeldFocusEventsLocked();
    return true;
  });
}

// Stops holding, posts the held events, then applies the latest held request and clears it. The
// result is false when there was no request or the window can no longer take focus.
bool SimShell::GrantHeldFocus() {
  return userAction([this] {
    std::lock_guard lock(core_->mu);
    core_->focusHeld = false;
    core_->deliverHeldFocusEventsLocked();
    const SimShellCore::WindowEntry* w = core_->liveWindowLocked(std::exchange(core_->heldFocusRequest, 0));
    if (!w || !w->state.visible || w->state.minimised) return false;
    core_->moveFocusLocked(w->state.handle);
    return true;
  });
}

// Minimising the focused window drops its focus, which posts a lost event.
bool SimShell::UserMinimise(WindowId window) {
  return userAction([this, window] {
    std::lock_guard lock(core_->mu);
    SimShellCore::WindowEntry* w = core_->liveWindowLocked(window);
    if (!w || !w->state.visible) return false;
    w->state.minimised = true;
    if (core_->focused == window) core_->moveFocusLocked(0);
    return true;
  });
}

bool SimShell::UserClose(WindowId window) {
  return userAction([this, window] { return core_->closeWindow(window); });
}

// Like every tray action, this acts on the newest tray only; the result is false if that tray was
// removed or has no handler.
bool SimShell::ClickTray() {
  return userAction([this] { return core_->clickTray(&SimShellCore::TrayEntry::onClick); });
}

bool SimShell::RightClickTray() {
  return userAction([this] { return core_->clickTray(&SimShellCore::TrayEntry::onRightClick); });
}

// The first non-separator item with the label is clicked; an item without a handler still counts
// as clicked.
bool SimShell::ClickMenuItem(std::string_view label) {
  return userAction([this, label] {
    std::function<void()> onClick;
    {
      std::lock_guard lock(core_->mu);
      const SimShellCore::TrayEntry* t = core_->userTrayLocked();
      if (!t) return false;
      const auto it = std::ranges::find_if(
          t->state.menu, [&](const shell::MenuItem& item) { return !item.separator && item.label == label; });
      if (it == t->state.menu.end()) return false;
      onClick = it->onClick;
    }
    if (onClick) onClick();
    return true;
  });
}

// The handler is told whether any window is visible and not closed; the result says whether a
// handler is set.
bool SimShell::Reopen() {
  return userAction([this] {
    std::function<void(bool)> handler;
    bool anyVisible = false;
    {
      std::lock_guard lock(core_->mu);
      handler = core_->reopenHandler;
      for (const auto& [handle, w] : core_->windows) anyVisible = anyVisible || (w.state.visible && !w.state.closed);
    }
    if (handler) handler(anyVisible);
    return static_cast<bool>(handler);
  });
}

// Only a hidden live window can be woken. This call is neither run on the UI thread nor recorded
// as an off-thread call.
bool SimShell::WakeWebView(WindowId window) {
  std::lock_guard lock(core_->mu);
  SimShellCore::WindowEntry* w = core_->liveWindowLocked(window);
  if (!w || w->state.visible) return false;
  w->state.webViewThrottled = false;
  return true;
}

// The once flag lets only the first answer count, so a handler that answers twice sets the promise
// once. The handler may answer later, and the future is not ready until something calls answer.
std::future<Result<shell::Json>> SimShell::CallFromPage(std::string method, shell::Json args) {
  auto promise = std::make_shared<std::promise<Result<shell::Json>>>();
  auto once = std::make_shared<std::once_flag>();
  auto answer = [promise, once](Result<shell::Json> result) {
    std::call_once(*once, [&] { promise->set_value(std::move(result)); });
  };
  std::future<Result<shell::Json>> future = promise->get_future();
  const shell::PageCallHandler handler = core_->read(core_->pageCallHandler);
  if (!handler) {
    answer(Fail(std::string("sim: no page call handler")));
  } else if (!core_->runAndWait([&] { handler(std::move(method), std::move(args), answer); })) {
    answer(Fail(std::string("sim: the application has ended")));
  }
  return future;
}

shell::PageCallHandler SimShell::PageCalls() const { return core_->read(core_->pageCallHandler); }

void SimShell::ScriptDialog(DialogAnswer answer) {
  std::lock_guard lock(core_->mu);
  core_->script.push_back(std::move(answer));
}

size_t SimShell::DialogAnswersLeft() const { return core_->read(core_->script).size(); }

// Lists every window in creation order, closed ones included.
std::vector<SimWindowState> SimShell::Windows() const {
  std::lock_guard lock(core_->mu);
  std::vector<SimWindowState> all;
  for (WindowId handle : core_->windowOrder) all.push_back(core_->windows.at(handle).state);
  return all;
}

std::optional<SimWindowState> SimShell::Window(WindowId window) const {
  std::lock_guard lock(core_->mu);
  if (const auto it = core_->windows.find(window); it != core_->windows.end()) return it->second.state;
  return std::nullopt;
}

std::optional<SimTrayState> SimShell::Tray() const {
  std::lock_guard lock(core_->mu);
  if (core_->trays.empty()) return std::nullopt;
  // The newest tray, even when it has been removed.
  return core_->trays.back().state;
}

std::vector<ShownDialog> SimShell::Dialogs() const { return core_->read(core_->dialogs); }

std::vector<PageEvent> SimShell::PageEvents() const { return core_->read(core_->pageEvents); }

std::vector<std::string> SimShell::OffUiThreadCalls() const { return core_->read(core_->offUi); }

bool SimShell::Ended() const { return core_->read(core_->ended); }

// Run can be called only once. It runs startup and then started on the UI thread; started runs
// only when startup's result is truthy. A failed startup ends the shell and returns its error;
// otherwise the call blocks until the shell ends.
Result<> SimShell::Run(RunHooks hooks) {
  {
    std::lock_guard lock(core_->mu);
    if (core_->running) return Fail(std::string("shell: already running"));
    core_->running = true;
    core_->shutdownHook = hooks.shutdown;
  }
  Result<> started;
  const bool ran = core_->runAndWait([&] {
    if (hooks.startup) started = hooks.startup();
    if (started && hooks.started) hooks.started();
  });
  if (!ran) return Fail(std::string("shell: the application has ended"));
  std::unique_lock lock(core_->mu);
  if (!started) {
    core_->endLocked();
    return started;
  }
  // endLocked notifies changed, so a Quit from any thread releases this wait.
  core_->changed.wait(lock, [&] { return core_->ended; });
  return {};
}

// False when the guard refuses or the shell has already ended.
bool SimShell::Quit() {
  bool quit = false;
  core_->runAndWait([&] { quit = core_->quit(); });
  return quit;
}

void SimShell::SetQuitGuard(std::function<bool()> shouldQuit) {
  core_->write(core_->quitGuard, std::move(shouldQuit));
}

bool SimShell::RunOnUIThreadAndWait(std::function<void()> fn) { return core_->runAndWait(std::move(fn)); }

void SimShell::SetReopenHandler(std::function<void(bool hasVisibleWindows)> handler) {
  core_->write(core_->reopenHandler, std::move(handler));
}

// With a desktop, the handle comes from a window opened for the program's own process at (100,
// 100); without one, from nextHandle. A hidden window starts with its web view throttled. Returns
// null once the shell has ended.
std::shared_ptr<shell::WebWindow> SimShell::NewWindow(const shell::WindowOptions& options) {
  std::lock_guard lock(core_->mu);
  core_->noteThreadLocked("ShellPort.NewWindow");
  if (core_->ended) return nullptr;
  WindowId handle = 0;
  if (SimDesktop* desktop = core_->desktop) {
    handle = desktop->OpenWindow(desktop->OwnProcessId(), Rect::At({100, 100}, options.size));
  } else {
    handle = core_->nextHandle;
    core_->nextHandle += 0x10;
  }
  SimWindowState& state = core_->windows[handle].state;
  state.options = options;
  state.handle = handle;
  state.size = options.size;
  state.visible = !options.hidden;
  state.alwaysOnTop = options.alwaysOnTop;
  state.webViewThrottled = options.hidden;
  core_->windowOrder.push_back(handle);
  return std::make_shared<SimWebWindow>(core_, handle);
}

// Each call adds a tray, and user actions go to the newest.
std::shared_ptr<shell::Tray> SimShell::NewTray() {
  std::lock_guard lock(core_->mu);
  core_->noteThreadLocked("ShellPort.NewTray");
  if (core_->ended) return nullptr;
  core_->trays.emplace_back();
  return std::make_shared<SimTray>(core_, core_->trays.size() - 1);
}

Result<std::optional<size_t>> SimShell::ShowMessageDialog(const shell::MessageDialogOptions& options) {
  return core_->showDialog<std::optional<size_t>>(
      {.type = ShownDialog::Type::Message, .message = options, .file = {}},
      [&](const DialogAnswer& answer) { return answerMessage(answer, options); });
}

Result<std::optional<std::string>> SimShell::SaveFileDialog(const shell::FileDialogOptions& options) {
  return core_->showDialog<std::optional<std::string>>(
      {.type = ShownDialog::Type::SaveFile, .message = {}, .file = options}, answerFile);
}

Result<std::optional<std::string>> SimShell::OpenFileDialog(const shell::FileDialogOptions& options) {
  return core_->showDialog<std::optional<std::string>>(
      {.type = ShownDialog::Type::OpenFile, .message = {}, .file = options}, answerFile);
}

// Events emitted after the end are dropped.
void SimShell::EmitToPages(std::string_view name, const shell::Json& payload) {
  std::lock_guard lock(core_->mu);
  if (!core_->ended) core_->pageEvents.push_back({std::string(name), payload});
}

void SimShell::SetPageCallHandler(shell::PageCallHandler handler) {
  core_->write(core_->pageCallHandler, std::move(handler));
}

}  // namespace kv::platform::sim
