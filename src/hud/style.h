#pragma once
// How the two overlays look. Whatever draws them (the overlay port) takes its
// fonts, colours and text layout from here.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/geometry.h"

namespace kv::hud {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  bool operator==(const Rgb&) const = default;
};

struct FontSpec {
  std::string_view face;
  int charHeight = 0;  // pixels, without internal leading
  int weight = 0;      // 400 regular, 700 bold
};

enum class TextLayout {
  // One line, centred both ways, cut with an ellipsis when too long.
  SingleLineCentred,
  // Word-wrapped from the top-left, "&" shown as is, an ellipsis ending the
  // last visible line.
  WrappedTopLeft,
};

struct OverlayStyle {
  std::string_view windowClass;
  FontSpec font;
  Rgb background;
  std::optional<Rgb> border;  // one-pixel frame around the client area
  Rgb text;
  Insets textInsets;  // text rectangle = Inset(client area, textInsets)
  TextLayout layout;
  bool mouseTransparent;  // clicks fall through to the window below
};

// Both overlays are topmost tool windows that are never activated, not even by
// a click, and never appear on the taskbar.
inline constexpr OverlayStyle kToastStyle{
    .windowClass = "KelvarineEnqueueHUD",
    .font = {"Segoe UI", 12, 500},
    .background = {61, 139, 102},
    .border = std::nullopt,
    .text = {255, 255, 255},
    .textInsets = {14, 0, 14, 0},
    .layout = TextLayout::SingleLineCentred,
    .mouseTransparent = false,
};

inline constexpr OverlayStyle kPreviewStyle{
    .windowClass = "KelvarineContentPreview",
    .font = {"Segoe UI", 13, 400},
    .background = {252, 252, 250},
    .border = Rgb{210, 210, 206},
    .text = {30, 30, 30},
    .textInsets = {12, 10, 12, 10},
    .layout = TextLayout::WrappedTopLeft,
    .mouseTransparent = true,
};

// A toast hides itself this long after its latest show; a new toast restarts it.
inline constexpr int kToastHideAfterMs = 2200;

}  // namespace kv::hud
