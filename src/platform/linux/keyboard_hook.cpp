#include "platform/linux/keyboard_hook.h"

#include <X11/keysym.h>

#include "platform/linux/key_codes.h"
#include "platform/linux/lock_masks.h"

namespace kv::platform::x11 {
namespace {

// A key without a virtual-key code still counts as "another key" for the
// procedure (it ends a double tap): it arrives as this reserved code.
constexpr VirtualKey kUnmappedKey = 0xFF;

// The modifier states in which a grabbed chord must fire: its own modifier
// with any of the other chord modifiers, each in every lock variant; the
// plain chord first.
std::vector<unsigned int> grabStates(Display* d, unsigned int modifier) {
  std::vector<unsigned int> others;
  for (unsigned int mask : {ShiftMask, ControlMask, Mod1Mask, Mod4Mask}) {
    if (mask != modifier) others.push_back(mask);
  }
  std::vector<unsigned int> states;
  for (unsigned int subset = 0; subset < (1u << others.size()); ++subset) {
    unsigned int state = modifier;
    for (size_t i = 0; i < others.size(); ++i) {
      if (subset & (1u << i)) state |= others[i];
    }
    for (unsigned int locks : LockVariants(d)) states.push_back(state | locks);
  }
  return states;
}

}  // namespace

X11KeyboardHook::~X11KeyboardHook() { thread_.Stop([this] { tearDown(); }); }

Result<> X11KeyboardHook::Install(Handlers handlers) {
  if (thread_.Running()) return Fail("a keyboard hook is installed already");
  handlers_ = std::move(handlers);
  return thread_.Start([this] { return setUp(); }, [this] { handleReadable(); });
}

void X11KeyboardHook::Remove() {
  if (!thread_.Running()) return;
  thread_.Stop([this] { tearDown(); }, /*wait=*/false);
}

void X11KeyboardHook::InterestChanged() {
  if (thread_.Running()) thread_.Post([this] { updateGrabs(); });
}

bool X11KeyboardHook::keyDownLocked(VirtualKey key) const {
  // While a grabbed event is handled its own modifier state is the truth:
  // the record stream, on another connection, may not have caught up yet.
  if (grabbedState_) {
    switch (key) {
      case vk::kShift:
      case vk::kLeftShift:
      case vk::kRightShift: return (*grabbedState_ & ShiftMask) != 0;
      case vk::kControl:
      case vk::kLeftControl:
      case vk::kRightControl: return (*grabbedState_ & ControlMask) != 0;
      case vk::kAlt:
      case vk::kLeftAlt:
      case vk::kRightAlt: return (*grabbedState_ & Mod1Mask) != 0;
      case vk::kLeftWin:
      case vk::kRightWin: return (*grabbedState_ & Mod4Mask) != 0;
      default: break;
    }
  }
  auto down = [&](VirtualKey k) { return down_.contains(k); };
  switch (key) {
    case vk::kShift: return down(vk::kLeftShift) || down(vk::kRightShift);
    case vk::kControl: return down(vk::kLeftControl) || down(vk::kRightControl);
    case vk::kAlt: return down(vk::kLeftAlt) || down(vk::kRightAlt);
    default: return down(key);
  }
}

bool X11KeyboardHook::IsKeyDown(VirtualKey key) {
  std::lock_guard lock(keysMu_);
  return keyDownLocked(key);
}

Result<std::vector<int>> X11KeyboardHook::setUp() {
  for (DisplayPtr* connection : {&control_, &data_, &grab_}) {
    auto opened = OpenDisplay();
    if (!opened) return Fail(opened.error());
    *connection = std::move(*opened);
  }
  int major = 0;
  int minor = 0;
  if (!XRecordQueryVersion(control_.get(), &major, &minor)) return Fail("the X server has no RECORD extension");
  XRecordRange* range = XRecordAllocRange();
  if (range == nullptr) return Fail("XRecordAllocRange failed");
  range->device_events.first = KeyPress;
  range->device_events.last = KeyRelease;
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(control_.get(), 0, &clients, 1, &range, 1);
  XFree(range);
  if (context_ == 0) return Fail("XRecordCreateContext failed");
  XSync(control_.get(), False);
  if (!XRecordEnableContextAsync(data_.get(), context_, onRecorded, reinterpret_cast<XPointer>(this))) {
    XRecordFreeContext(control_.get(), context_);
    context_ = 0;
    return Fail("XRecordEnableContextAsync failed");
  }
  // The V key where the layout has none (a Cyrillic or Greek one alone).
  const std::vector<KeyCode> vCodes = KeyCodesOf(grab_.get(), vk::kV);
  vCode_ = vCodes.empty() ? 0 : vCodes.front();
  {
    std::lock_guard lock(keysMu_);
    down_.clear();
  }
  replayOnRelease_ = false;
  return std::vector<int>{ConnectionNumber(data_.get()), ConnectionNumber(grab_.get())};
}

void X11KeyboardHook::tearDown() {
  if (grab_) {
    setGrab(controlV_, false);
    setGrab(winV_, false);
  }
  if (context_ != 0) {
    XRecordDisableContext(control_.get(), context_);
    XRecordFreeContext(control_.get(), context_);
    XSync(control_.get(), False);
    context_ = 0;
  }
  data_.reset();
  grab_.reset();
  control_.reset();
  if (handlers_.onStopped) handlers_.onStopped();
}

void X11KeyboardHook::handleReadable() {
  if (!data_ || !grab_) return;
  XRecordProcessReplies(data_.get());
  Display* g = grab_.get();
  while (XPending(g) > 0) {
    XEvent event;
    XNextEvent(g, &event);
    if (event.type == KeyPress || event.type == KeyRelease) onGrabbedKey(event.xkey);
  }
}

void X11KeyboardHook::onRecorded(XPointer self, XRecordInterceptData* data) {
  auto* hook = reinterpret_cast<X11KeyboardHook*>(self);
  if (data->category == XRecordFromServer && data->data != nullptr) {
    int type = data->data[0] & 0x7F;
    if (type == KeyPress || type == KeyRelease) hook->onRecordedKey(data->data[1], type == KeyPress);
  }
  XRecordFreeData(data);
}

void X11KeyboardHook::onRecordedKey(KeyCode code, bool down) {
  const bool injected = synthetic_.Consume(SyntheticKeys::Stream::Record, code, down);
  VirtualKey key = VirtualKeyOfKeyCode(grab_.get(), code);
  if (key == 0) key = kUnmappedKey;
  bool caughtByGrab = false;
  if (!injected && down && code == vCode_) {
    std::lock_guard lock(keysMu_);
    caughtByGrab = (controlV_.grabbed && keyDownLocked(vk::kControl)) ||
                   (winV_.grabbed && (keyDownLocked(vk::kLeftWin) || keyDownLocked(vk::kRightWin)));
  }
  // The grabbed press reaches the procedure through the grab, once.
  if (!caughtByGrab && handlers_.onKey) handlers_.onKey({key, !down, injected});
  {
    std::lock_guard lock(keysMu_);
    if (down) {
      down_.insert(key);
    } else {
      down_.erase(key);
    }
  }
  const bool chordModifier = key == vk::kLeftControl || key == vk::kRightControl || key == vk::kLeftWin ||
                             key == vk::kRightWin;
  if (down && !injected && chordModifier) updateGrabs();
}

void X11KeyboardHook::onGrabbedKey(const XKeyEvent& event) {
  if (event.keycode != vCode_) return;
  if (event.type == KeyRelease) {
    if (replayOnRelease_) replay(replayModifiers_);
    return;
  }
  const bool injected = synthetic_.Consume(SyntheticKeys::Stream::Grab, vCode_, true);
  bool swallowed = false;
  if (!injected && handlers_.onKey) {
    {
      std::lock_guard lock(keysMu_);
      grabbedState_ = event.state;
    }
    swallowed = handlers_.onKey({vk::kV, false, false});
    std::lock_guard lock(keysMu_);
    grabbedState_.reset();
  }
  if (!swallowed) {
    replayOnRelease_ = true;
    replayModifiers_ = event.state;
  }
}

void X11KeyboardHook::replay(unsigned int modifiers) {
  replayOnRelease_ = false;
  setGrab(controlV_, false);
  setGrab(winV_, false);
  Display* g = grab_.get();
  // The chord's modifier may be up already (an injected chord lets go of it
  // on another connection at once): hold it for the replay only. The server's
  // key map decides, not the record stream, which may lag behind.
  char keymap[32] = {};
  XQueryKeymap(g, keymap);
  auto isDown = [&](KeyCode code) { return (keymap[code / 8] & (1 << (code % 8))) != 0; };
  std::vector<KeyCode> held;
  const std::pair<unsigned int, std::pair<KeySym, KeySym>> chordModifiers[] = {
      {ControlMask, {XK_Control_L, XK_Control_R}}, {Mod4Mask, {XK_Super_L, XK_Super_R}}};
  for (const auto& [mask, sides] : chordModifiers) {
    if (!(modifiers & mask)) continue;
    KeyCode left = XKeysymToKeycode(g, sides.first);
    KeyCode right = XKeysymToKeycode(g, sides.second);
    if ((left != 0 && isDown(left)) || (right != 0 && isDown(right))) continue;
    if (left != 0 && synthetic_.Send(g, left, true)) held.push_back(left);
  }
  synthetic_.Send(g, vCode_, true);
  synthetic_.Send(g, vCode_, false);
  for (KeyCode code : held) synthetic_.Send(g, code, false);
  updateGrabs();
}

void X11KeyboardHook::updateGrabs() {
  if (!grab_ || replayOnRelease_) return;  // the keyboard is grabbed until V is released
  HookInterest interest = handlers_.interest ? handlers_.interest() : HookInterest{};
  setGrab(controlV_, interest.controlV);
  setGrab(winV_, interest.winV);
}

void X11KeyboardHook::setGrab(Chord& chord, bool on) {
  if (chord.grabbed == on || vCode_ == 0) return;
  Display* g = grab_.get();
  Window root = DefaultRootWindow(g);
  XErrorTrap trap(g);
  if (!on) {
    for (unsigned int state : chord.states) XUngrabKey(g, vCode_, state, root);
    trap.Sync();
    chord.states.clear();
  } else {
    // One by one: a variant another grab holds (the program's own
    // Control+Shift+V, say) stays with that grab; the rest are taken. The
    // plain chord comes first: when another client holds it, it keeps the
    // chord and no variant is taken.
    for (unsigned int state : grabStates(g, chord.modifier)) {
      trap.Clear();
      XGrabKey(g, vCode_, state, root, False, GrabModeAsync, GrabModeAsync);
      if (trap.Sync() == 0) {
        chord.states.push_back(state);
      } else if (chord.states.empty()) {
        return;
      }
    }
  }
  {
    std::lock_guard lock(keysMu_);
    chord.grabbed = on;
  }
  synthetic_.SetGrabbing(controlV_.grabbed || winV_.grabbed);
}

}  // namespace kv::platform::x11
