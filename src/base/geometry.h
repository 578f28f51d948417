#pragma once
// Screen geometry in screen pixels. A Rect is half-open like
// a window rectangle: right and bottom lie just outside it.
//
// Sums and differences saturate at int's ends: a size read from a settings
// row can be absurd, and an overflowing int is undefined behaviour.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kv {

namespace geometry {

constexpr int Saturate(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
constexpr int Add(int a, int b) { return Saturate(int64_t{a} + b); }
constexpr int Sub(int a, int b) { return Saturate(int64_t{a} - b); }

}  // namespace geometry

struct Point {
  int x = 0;
  int y = 0;

  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;

  bool operator==(const Size&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static constexpr Rect At(Point origin, Size size) {
    return {origin.x, origin.y, geometry::Add(origin.x, size.width), geometry::Add(origin.y, size.height)};
  }
  constexpr int Width() const { return geometry::Sub(right, left); }
  constexpr int Height() const { return geometry::Sub(bottom, top); }

  bool operator==(const Rect&) const = default;
};

// Space kept free between an overlay's edge and its text.
struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

constexpr Rect Inset(Rect r, Insets in) {
  return {geometry::Add(r.left, in.left), geometry::Add(r.top, in.top), geometry::Sub(r.right, in.right),
          geometry::Sub(r.bottom, in.bottom)};
}

}  // namespace kv
