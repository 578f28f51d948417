/*
 * Gives googletest PrintTo overloads for Point, Size and Rect, found by argument-dependent lookup
 * in namespace kv, so failed comparisons print coordinates and the rectangle's size.
 */
#pragma once
// Readable failure messages for the geometry types.

#include <ostream>

#include "base/geometry.h"

namespace kv {

inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "[" << r.left << ", " << r.top << " - " << r.right << ", " << r.bottom << "] (" << r.Width() << "x"
      << r.Height() << ")";
}

}  // namespace kv
