#pragma once
// Screen geometry in screen pixels. A Rect is half-open like
// a window rectangle: right and bottom lie just outside it.

namespace kv {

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
    return {origin.x, origin.y, origin.x + size.width, origin.y + size.height};
  }
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }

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
  return {r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
}

}  // namespace kv
