// Times one panel opening from outside, as the user sees it: types the
// panel chord (Alt+C) with XTest, then samples the panel window's list area
// every millisecond until its pixels have stayed the same for 400 ms (or 3 s
// after mapping have passed; the map itself is waited for up to 10 s). Prints, in milliseconds after the key press:
//   mapped <ms> settled <ms>
// where "settled" is the first sample that already showed the final pixels —
// with a new copy made before the press, the moment the fresh rows were on
// screen. Used by program_bench.py.
//   x11_panel_probe WINDOW_ID
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kSample{1};
constexpr milliseconds kStable{400};
constexpr milliseconds kGiveUp{3000};
constexpr milliseconds kMapGiveUp{10000};
// The list below the search box and the tabs (the panel is 360 wide).
constexpr int kListX = 0;
constexpr int kListY = 90;
constexpr int kListWidth = 360;
constexpr int kListHeight = 200;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool viewable(Display* d, Window w) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The pixels of the list area; empty when the window cannot be read.
std::string listPixels(Display* d, Window w) {
  XImage* image = XGetImage(d, w, kListX, kListY, kListWidth, kListHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::string bytes(image->data, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height));
  XDestroyImage(image);
  return bytes;
}

void pressChord(Display* d) {
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode c = XKeysymToKeycode(d, XK_c);
  for (const auto& [code, down] : {std::pair{alt, true}, {c, true}, {c, false}, {alt, false}}) {
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  }
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_panel_probe WINDOW_ID\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x11_panel_probe: no display\n");
    return 1;
  }
  const Window panel = std::strtoul(argv[1], nullptr, 0);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // an unmapped window cannot be read: no image

  const Clock::time_point start = Clock::now();
  pressChord(d);
  double mapped = -1;
  std::string last;
  double lastChange = 0;
  while (mapped < 0 ? msSince(start) < kMapGiveUp.count() : msSince(start) - mapped < kGiveUp.count()) {
    if (mapped < 0) {
      if (!viewable(d, panel)) {
        std::this_thread::sleep_for(kSample);
        continue;
      }
      mapped = msSince(start);
    }
    std::string pixels = listPixels(d, panel);
    const double now = msSince(start);
    if (pixels != last) {
      last = std::move(pixels);
      lastChange = now;
    } else if (now - lastChange >= kStable.count()) {
      break;
    }
    std::this_thread::sleep_for(kSample);
  }
  XCloseDisplay(d);
  if (mapped < 0) {
    std::fprintf(stderr, "x11_panel_probe: the panel did not map\n");
    return 1;
  }
  std::printf("mapped %.1f settled %.1f\n", mapped, lastChange);
  return 0;
}
