#pragma once
// Identifiers and key codes shared by the ports. Portable code speaks Windows
// virtual-key codes everywhere; the Linux ports translate them.

#include <cstdint>

namespace kv::platform {

// A native top-level window (HWND value on Windows, X11 Window id on Linux); 0 = none.
using WindowId = uint64_t;
// An operating-system process id; 0 = unknown.
using ProcessId = uint32_t;
// A Windows virtual-key code.
using VirtualKey = uint16_t;

namespace vk {
inline constexpr VirtualKey kShift = 0x10;
inline constexpr VirtualKey kControl = 0x11;
inline constexpr VirtualKey kAlt = 0x12;
inline constexpr VirtualKey kLeftWin = 0x5B;
inline constexpr VirtualKey kRightWin = 0x5C;
inline constexpr VirtualKey kLeftShift = 0xA0;
inline constexpr VirtualKey kRightShift = 0xA1;
inline constexpr VirtualKey kLeftControl = 0xA2;
inline constexpr VirtualKey kRightControl = 0xA3;
inline constexpr VirtualKey kLeftAlt = 0xA4;
inline constexpr VirtualKey kRightAlt = 0xA5;
inline constexpr VirtualKey kV = 0x56;
}  // namespace vk

}  // namespace kv::platform
