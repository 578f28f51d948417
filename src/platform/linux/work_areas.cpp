/*
 * Computes a monitor's work area, either from the windows' struts or from areas the window manager
 * publishes. FromProperty turns raw property values into a Strut, MonitorWorkArea shrinks the
 * monitor by each strut that reaches into it, and PublishedWorkArea picks the published rectangle
 * overlapping the monitor most.
 */
#include "platform/linux/work_areas.h"

#include <algorithm>
#include <cstdint>

namespace kv::platform::x11 {
namespace {

Rect intersect(Rect a, Rect b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // No overlap, or rectangles that only touch at an edge, gives the default Rect.
  if (r.right <= r.left || r.bottom <= r.top) return {};
  return r;
}

// Widened to 64 bits before multiplying: two sides near the 2^30 cap would overflow int.
int64_t area(Rect r) { return int64_t{r.Width()} * r.Height(); }

// Whether the inclusive stretch [start, end] meets [low, high).
bool meets(int start, int end, int low, int high) { return start < high && end >= low; }

int clampToInt(long value) {
  // Negative values become 0 and anything above 2^30 is capped, which keeps later sums and
  // differences within int.
  return static_cast<int>(std::clamp<long>(value, 0, 1L << 30));
}

}  // namespace

std::optional<Strut> Strut::FromProperty(std::span<const long> v, Size screen) {
  Strut s;
  if (v.size() == 12) {
    s = {clampToInt(v[0]), clampToInt(v[1]), clampToInt(v[2]),  clampToInt(v[3]),
         clampToInt(v[4]), clampToInt(v[5]), clampToInt(v[6]),  clampToInt(v[7]),
         clampToInt(v[8]), clampToInt(v[9]), clampToInt(v[10]), clampToInt(v[11])};
    return s;
  }
  if (v.size() == 4) {
    // Example for a 1920x1080 screen: the four-value form covers the stretches 0..1919 across and
    // 0..1079 down.
    const int lastX = std::max(screen.width - 1, 0);
    const int lastY = std::max(screen.height - 1, 0);
    return Strut{clampToInt(v[0]), clampToInt(v[1]), clampToInt(v[2]), clampToInt(v[3]), 0, lastY, 0, lastY, 0, lastX,
                 0, lastX};
  }
  return std::nullopt;
}

Rect MonitorWorkArea(Rect monitor, Size screen, std::span<const Strut> struts) {
  Rect work = monitor;
  for (const Strut& s : struts) {
    // Struts count from the whole screen's edges, so one applies only where it reaches past this
    // monitor's edge and its stretch overlaps the monitor. Example: screen height 2160, monitor
    // bottom 2160, a bottom strut of 40 moves the work area's bottom to 2120.
    if (s.top > monitor.top && meets(s.topStartX, s.topEndX, monitor.left, monitor.right)) {
      work.top = std::max(work.top, s.top);
    }
    if (screen.height - s.bottom < monitor.bottom && s.bottom > 0 &&
        meets(s.bottomStartX, s.bottomEndX, monitor.left, monitor.right)) {
      work.bottom = std::min(work.bottom, screen.height - s.bottom);
    }
    if (s.left > monitor.left && meets(s.leftStartY, s.leftEndY, monitor.top, monitor.bottom)) {
      work.left = std::max(work.left, s.left);
    }
    if (screen.width - s.right < monitor.right && s.right > 0 &&
        meets(s.rightStartY, s.rightEndY, monitor.top, monitor.bottom)) {
      work.right = std::min(work.right, screen.width - s.right);
    }
  }
  return work.Width() > 0 && work.Height() > 0 ? work : monitor;
}

std::optional<Rect> PublishedWorkArea(Rect monitor, std::span<const Rect> areas) {
  std::optional<Rect> best;
  for (const Rect& candidate : areas) {
    const Rect shared = intersect(monitor, candidate);
    // Only a strictly larger overlap wins, so of equal overlaps the first one stays.
    if (area(shared) > 0 && (!best || area(shared) > area(*best))) best = shared;
  }
  return best;
}

}  // namespace kv::platform::x11
