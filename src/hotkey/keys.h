#pragma once
// Key and modifier names of the binding grammar and their Windows codes.
// Portable code uses Windows virtual-key codes and RegisterHotKey modifier
// flags everywhere; other desktops translate them in their ports.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::hotkey {

inline constexpr uint32_t kModAlt = 0x0001;      // MOD_ALT
inline constexpr uint32_t kModControl = 0x0002;  // MOD_CONTROL
inline constexpr uint32_t kModShift = 0x0004;    // MOD_SHIFT
inline constexpr uint32_t kModWin = 0x0008;      // MOD_WIN

// Virtual-key code of a key token, compared without regard to case: A-Z, 0-9,
// F1-F12, Esc/Escape, Tab, Enter/Return, Space, Delete and the arrows.
std::optional<uint16_t> lookupKey(std::string_view token);

// Flag of a canonical modifier token ("Alt", "Control", "Shift", "Super",
// "Command"); exact, case-sensitive match.
std::optional<uint32_t> lookupMod(std::string_view token);

// "F" followed by a digit 1-9: the keys that may be bound without a modifier.
bool isFunctionKey(std::string_view token);

// Key token of a key code in the macOS numbering used by the legacy stored
// form; only letters, digits and F1-F12 are known.
std::optional<std::string_view> macVKToLetter(int code);

}  // namespace kv::hotkey
