#include "platform/linux/x_display.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

namespace kv::platform::x11 {
namespace {

struct TrapState {
  XErrorTrap* active = nullptr;
  int code = 0;
  std::string text;
};
thread_local TrapState trapState;

// GDK installs a handler of its own when it opens its display; errors of its
// connection go on to it.
using Handler = int (*)(Display*, XErrorEvent*);
std::atomic<Handler> previousHandler{nullptr};
std::mutex displaysMu;
std::set<Display*> ownDisplays;

bool isOwn(Display* display) {
  std::lock_guard lock(displaysMu);
  return ownDisplays.contains(display);
}

int recordError(Display* display, XErrorEvent* event) {
  if (trapState.active != nullptr) {
    if (trapState.code == 0) {
      trapState.code = event->error_code;
      char text[256] = {};
      XGetErrorText(display, event->error_code, text, sizeof text);
      trapState.text = text;
    }
    return 0;
  }
  Handler previous = previousHandler.load();
  if (!isOwn(display) && previous != nullptr) return previous(display, event);
  // Untrapped errors of the ports' connections are dropped: the default
  // handler would end the process.
  return 0;
}

// Installed again on every use: GDK, initialised later, would replace it.
void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] { XInitThreads(); });
  Handler previous = XSetErrorHandler(recordError);
  if (previous != recordError) previousHandler.store(previous);
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
  if (display == nullptr) return;
  XCloseDisplay(display);
  std::lock_guard lock(displaysMu);
  ownDisplays.erase(display);
}

Result<DisplayPtr> OpenDisplay() {
  installHandler();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    return Fail("cannot open X display \"" + std::string(name ? name : "") + "\"");
  }
  std::lock_guard lock(displaysMu);
  ownDisplays.insert(display);
  return DisplayPtr(display);
}

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(trapState.active) {
  installHandler();
  trapState.active = this;
  trapState.code = 0;
  trapState.text.clear();
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  trapState.active = outer_;
  trapState.code = 0;
}

int XErrorTrap::Sync() {
  XSync(display_, False);
  return trapState.code;
}

std::string XErrorTrap::Text() const { return trapState.text; }

void XErrorTrap::Clear() {
  trapState.code = 0;
  trapState.text.clear();
}

Atom InternAtom(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace kv::platform::x11
