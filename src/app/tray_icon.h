#pragma once
// The tray icon: a 256 x 256 RGBA PNG (icons/tray.png, drawn by
// icons/make_icons.py), the same for light and dark task bars.

#include <cstdint>
#include <span>

namespace kv::app {

std::span<const uint8_t> TrayIconPNG();

}  // namespace kv::app
