#pragma once
// The three global shortcut actions. The order is fixed: the shortcut manager
// registers them with hotkey ids 1, 2 and 3 in this order, and conflicts are
// reported by the labels in this order.

#include <array>
#include <cstddef>
#include <string_view>

#include "i18n/texts.h"

namespace kv::hotkey {

struct ShortcutAction {
  int hotkeyId;                    // RegisterHotKey id
  std::string_view id;             // name in log lines
  i18n::Msg label;                 // name in user-facing messages
  std::string_view settingsKey;
  std::string_view defaultBinding;
  bool optional;                   // an empty binding switches it off
  bool doubleTapAllowed;
};

enum ShortcutIndex : size_t { kTogglePanel = 0, kPlainPaste = 1, kPastePrevious = 2 };

inline constexpr std::array<ShortcutAction, 3> kShortcutActions{{
    {1, "open_panel", i18n::Msg::ActionTogglePanel, "hotkey_toggle", "Alt+C", false, true},
    {2, "plain_paste", i18n::Msg::ActionPlainPaste, "hotkey_plain_paste", "Control+Shift+V", true, false},
    {3, "paste_previous", i18n::Msg::ActionPastePrevious, "hotkey_paste_previous", "Control+Shift+B", true, false},
}};

// Boolean setting of the Win+V takeover; not a binding text.
inline constexpr std::string_view kWinVSettingKey = "hotkey_win_v";

}  // namespace kv::hotkey
