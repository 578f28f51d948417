/*
 * Implements the desktop port over one lazily opened Xlib connection: every public call that uses
 * the connection takes mu_ first, and the private helpers and *Locked methods expect the caller to
 * hold it. Window and process queries read EWMH properties through longProperty, falling back to
 * the input focus or to the client's own PID claim where the server offers nothing better. A work
 * area is found by choosing the monitor nearest a point, then trying the window manager's
 * per-monitor areas, then the struts of the listed client windows or, with no client list, the
 * desktop-wide area. Calls that may fail on a vanished window run inside an XErrorTrap.
 */
#include "platform/linux/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/linux/process_identity.h"
#include "platform/linux/work_areas.h"

namespace kv::platform::x11 {
namespace {

// Reads a property of 32-bit items (longs in Xlib's API).
std::vector<long> longProperty(Display* d, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  XErrorTrap trap(d);
  // Asks for at most 1024 items from offset 0, without deleting the property; anything past that
  // is dropped, since after is not read. A missing property, a failed request or another format
  // leaves the result empty.
  int rc = XGetWindowProperty(d, window, property, 0, 1024, False, type, &actualType, &format, &count, &after, &data);
  if (rc == Success && data != nullptr && format == 32) {
    // Xlib hands format-32 data back as an array of longs, however wide long is, so count items
    // can be copied straight across.
    auto* items = reinterpret_cast<long*>(data);
    values.assign(items, items + count);
  }
  // Freed whenever Xlib allocated data, even when the format did not match.
  if (data != nullptr) XFree(data);
  return values;
}

// The process of the window's client as the X server knows it (from the
// connection's peer credentials); 0 for a remote client or without the
// X-Resource extension 1.2.
ProcessId serverSideProcess(Display* d, Window window) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // The per-client PID query needs X-Resource 1.2; the pairs compare major first, then minor, so
  // 1.1 fails and 2.0 passes.
  if (!XResQueryExtension(d, &eventBase, &errorBase) || !XResQueryVersion(d, &major, &minor) ||
      std::pair(major, minor) < std::pair(1, 2)) {
    return 0;
  }
  XResClientIdSpec clientQuery{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  XErrorTrap trap(d);
  // Only the window's own client is asked for, and only its PID.
  if (XResQueryClientIds(d, 1, &clientQuery, &count, &ids) != Success) return 0;
  pid_t pid = -1;
  // pid <= 0 keeps the loop going past entries that carry no PID, and it stops at the first
  // positive one.
  for (long i = 0; i < count && pid <= 0; ++i) pid = XResGetClientPid(&ids[i]);
  XResClientIdsDestroy(count, ids);
  return pid > 0 ? static_cast<ProcessId>(pid) : 0;
}

// Rectangles given as x, y, width, height quadruples.
std::vector<Rect> rectsOf(const std::vector<long>& values) {
  std::vector<Rect> rects;
  // Values that do not fill a whole quadruple are ignored; nine values give two rectangles.
  for (size_t i = 0; i + 4 <= values.size(); i += 4) {
    rects.push_back(Rect::At({static_cast<int>(values[i]), static_cast<int>(values[i + 1])},
                             {static_cast<int>(values[i + 2]), static_cast<int>(values[i + 3])}));
  }
  return rects;
}

// EWMH's _NET_WM_DESKTOP value for a window shown on all desktops.
constexpr long kAllDesktops = 0xFFFFFFFF;

// Zero for a point inside; right and bottom are exclusive, so with left 0 and right 1920 the point
// x 1920 is 1 away and x -5 is 5 away.
long distanceSquared(Rect r, Point p) {
  long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace

Display* X11Desktop::display() {
  // A failed open leaves display_ empty, so the next call tries again.
  if (!display_) {
    auto opened = OpenDisplay();
    if (!opened) return nullptr;
    display_ = std::move(*opened);
  }
  return display_.get();
}

bool X11Desktop::hasWindowManager(Display* d) {
  // A window manager counts as present when the root's _NET_SUPPORTING_WM_CHECK names a non-zero
  // window.
  auto check = longProperty(d, DefaultRootWindow(d), InternAtom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  return !check.empty() && check[0] != 0;
}

WindowId X11Desktop::ForegroundWindow() {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr) return 0;
  if (hasWindowManager(d)) {
    auto active = longProperty(d, DefaultRootWindow(d), InternAtom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // Zero when the window manager publishes no active window.
    return active.empty() ? 0 : static_cast<WindowId>(static_cast<unsigned long>(active[0]));
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // None and PointerRoot name no particular window, so both answer 0.
  if (focus == None || focus == PointerRoot) return 0;
  return focus;
}

ProcessId X11Desktop::WindowProcess(WindowId window) {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr || window == 0) return 0;
  // _NET_WM_PID is what the client says: inside a sandbox, its own PID
  // namespace's number (2 for Flatpak applications).
  if (ProcessId pid = serverSideProcess(d, window)) return pid;
  // Used only when the server cannot tell, as for a remote client or an X-Resource older than 1.2.
  auto pid = longProperty(d, window, InternAtom(d, "_NET_WM_PID"), XA_CARDINAL);
  return pid.empty() ? 0 : static_cast<ProcessId>(pid[0]);
}

std::optional<std::string> X11Desktop::ProcessExecutablePath(ProcessId process) {
  return ApplicationIdOfProcess("/proc", process);
}

bool X11Desktop::IsWindow(WindowId window) {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  XErrorTrap trap(d);
  XWindowAttributes attributes;
  // True only when the attributes were read and the trap's Sync also reports 0, so a window that
  // raised an X error counts as gone.
  return XGetWindowAttributes(d, window, &attributes) != 0 && trap.Sync() == 0;
}

bool X11Desktop::ActivateWindow(WindowId window) {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  XErrorTrap trap(d);
  Window root = DefaultRootWindow(d);
  // With a window manager the request goes to the root as a _NET_ACTIVE_WINDOW client message with
  // the substructure masks EWMH asks for; without one, the window is raised and focused directly.
  if (hasWindowManager(d)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = InternAtom(d, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey without focus-stealing checks
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
  }
  // Success means only that no X error was trapped, not that the window manager obeyed.
  return trap.Sync() == 0;
}

ProcessId X11Desktop::OwnProcessId() { return static_cast<ProcessId>(getpid()); }

std::optional<Point> X11Desktop::CursorPosition() {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr) return std::nullopt;
  Window rootReturn = None;
  Window child = None;
  int x = 0;
  int y = 0;
  int wx = 0;
  int wy = 0;
  unsigned int mask = 0;
  // XQueryPointer fails when the pointer is not on this root's screen.
  if (!XQueryPointer(d, DefaultRootWindow(d), &rootReturn, &child, &x, &y, &wx, &wy, &mask)) return std::nullopt;
  return Point{x, y};
}

std::vector<Rect> X11Desktop::monitors(Display* d) {
  std::vector<Rect> out;
  int count = 0;
  // RandR's monitors include those a user split off by hand (xrandr --setmonitor).
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // XRRGetMonitors needs RandR 1.5; True asks for the active monitors only.
  if (XRRQueryExtension(d, &eventBase, &errorBase) && XRRQueryVersion(d, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    if (XRRMonitorInfo* infos = XRRGetMonitors(d, DefaultRootWindow(d), True, &count)) {
      for (int i = 0; i < count; ++i) {
        out.push_back(Rect::At({infos[i].x, infos[i].y}, {infos[i].width, infos[i].height}));
      }
      XRRFreeMonitors(infos);
    }
  }
  // Xinerama is asked only when RandR gave nothing.
  if (out.empty() && XineramaIsActive(d)) {
    if (XineramaScreenInfo* screens = XineramaQueryScreens(d, &count)) {
      for (int i = 0; i < count; ++i) {
        out.push_back(Rect::At({screens[i].x_org, screens[i].y_org}, {screens[i].width, screens[i].height}));
      }
      XFree(screens);
    }
  }
  // The whole-screen fallback means the list is never empty, which workAreaAtLocked relies on.
  if (out.empty()) {
    int screen = DefaultScreen(d);
    out.push_back(Rect::At({0, 0}, {DisplayWidth(d, screen), DisplayHeight(d, screen)}));
  }
  return out;
}

std::optional<Rect> X11Desktop::workAreaAtLocked(Display* d, Point point) {
  auto all = monitors(d);
  // min_element keeps the first of equal distances, so a point inside overlapping monitors goes to
  // the one listed first.
  auto nearest = std::min_element(all.begin(), all.end(), [&](const Rect& a, const Rect& b) {
    return distanceSquared(a, point) < distanceSquared(b, point);
  });
  // Dereferenced without a check because monitors never returns an empty list.
  const Rect monitor = *nearest;
  Window root = DefaultRootWindow(d);
  auto desktops = longProperty(d, root, InternAtom(d, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  // Desktop 0 when no current desktop is published.
  const long desktop = desktops.empty() ? 0 : desktops[0];
  // The window manager's own areas per monitor, where it publishes them.
  const std::string perMonitor = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  // On desktop 1 the property read is _GTK_WORKAREAS_D1; its quadruples become rectangles for
  // PublishedWorkArea to match against the monitor.
  const std::vector<Rect> published = rectsOf(longProperty(d, root, InternAtom(d, perMonitor.c_str()), XA_CARDINAL));
  if (auto area = PublishedWorkArea(monitor, published)) return *area;

  // Otherwise what the windows reserve on this monitor (docks, panels).
  const int screen = DefaultScreen(d);
  // The screen's size in device pixels, against which Strut::FromProperty and MonitorWorkArea read
  // the strut values.
  const Size screenSize{DisplayWidth(d, screen), DisplayHeight(d, screen)};
  const auto clients = longProperty(d, root, InternAtom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
  if (clients.empty()) {
    // No window manager's list: its desktop-wide area is all there is.
    const std::vector<Rect> desktopWide = rectsOf(longProperty(d, root, InternAtom(d, "_NET_WORKAREA"), XA_CARDINAL));
    // A negative desktop number is clamped to index 0; an index past the published list falls back
    // to the whole monitor.
    const size_t index = static_cast<size_t>(std::max(desktop, 0L));
    if (index < desktopWide.size()) {
      const Rect one[] = {desktopWide[index]};
      if (auto area = PublishedWorkArea(monitor, one)) return *area;
    }
    return monitor;
  }
  std::vector<Strut> struts;
  for (long client : clients) {
    const auto onDesktop = longProperty(d, client, InternAtom(d, "_NET_WM_DESKTOP"), XA_CARDINAL);
    // A window is skipped only when it names another desktop and that value is not all-desktops;
    // masking the low 32 bits matches that value whether it reads back as 0xFFFFFFFF or as -1.
    // Windows without the property count.
    if (!onDesktop.empty() && onDesktop[0] != desktop && (onDesktop[0] & kAllDesktops) != kAllDesktops) continue;
    auto values = longProperty(d, client, InternAtom(d, "_NET_WM_STRUT_PARTIAL"), XA_CARDINAL);
    // The partial strut is preferred; the older _NET_WM_STRUT is read only when it is absent.
    if (values.empty()) values = longProperty(d, client, InternAtom(d, "_NET_WM_STRUT"), XA_CARDINAL);
    if (auto strut = Strut::FromProperty(values, screenSize)) struts.push_back(*strut);
  }
  return MonitorWorkArea(monitor, screenSize, struts);
}

std::optional<Rect> X11Desktop::WorkAreaAt(Point point) {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr) return std::nullopt;
  return workAreaAtLocked(d, point);
}

std::optional<Rect> X11Desktop::windowRectLocked(Display* d, Window window) {
  XErrorTrap trap(d);
  XWindowAttributes attributes;
  // A missing window or a trapped error gives no rectangle.
  if (!XGetWindowAttributes(d, window, &attributes) || trap.Sync() != 0) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = None;
  // Translating the client area's origin into root coordinates gives its position on screen,
  // whatever its parent windows are.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  Rect rect = Rect::At({x, y}, {attributes.width, attributes.height});
  // The frame the window manager draws around it belongs to the outer rectangle.
  auto extents = longProperty(d, window, InternAtom(d, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
  // EWMH orders the extents left, right, top, bottom; any other item count leaves the client
  // rectangle as it is.
  if (extents.size() == 4) {
    rect.left -= static_cast<int>(extents[0]);
    rect.right += static_cast<int>(extents[1]);
    rect.top -= static_cast<int>(extents[2]);
    rect.bottom += static_cast<int>(extents[3]);
  }
  return rect;
}

std::optional<Rect> X11Desktop::WindowRect(WindowId window) {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  return windowRectLocked(d, window);
}

std::optional<Rect> X11Desktop::WorkAreaOfWindow(WindowId window) {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  auto rect = windowRectLocked(d, window);
  if (!rect) return std::nullopt;
  // Uses the work area around the outer rectangle's centre; left 100 and width 801 give x 100 +
  // 400 = 500.
  return workAreaAtLocked(d, {rect->left + rect->Width() / 2, rect->top + rect->Height() / 2});
}

void X11Desktop::MoveWindow(WindowId window, Point topLeft) {
  std::lock_guard lock(mu_);
  Display* d = display();
  if (d == nullptr || window == 0) return;
  XErrorTrap trap(d);
  // With north-west gravity the window manager puts the frame's outer corner
  // on the point, as the other desktops do. The window manager grants a move
  // of an unmapped window only later; the position in the hints, marked as
  // user-set, is what the shell applies when it maps the window.
  XSizeHints hints{};
  long supplied = 0;
  // The existing hints are read first so their other fields and flags survive; a window without
  // hints starts from the zeroed struct.
  XGetWMNormalHints(d, window, &hints, &supplied);
  hints.flags |= PWinGravity | USPosition;
  hints.win_gravity = NorthWestGravity;
  hints.x = topLeft.x;
  hints.y = topLeft.y;
  XSetWMNormalHints(d, window, &hints);
  XMoveWindow(d, window, topLeft.x, topLeft.y);
  // The trap's result is dropped, so MoveWindow reports no failure.
  trap.Sync();
}

}  // namespace kv::platform::x11
