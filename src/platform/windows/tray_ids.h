#pragma once
// What a test needs to drive the tray without a mouse: the owner window's
// class and the command id of the menu's first item (the item at position N
// sends kMenuFirstId + N).

#include <windows.h>

namespace kv::platform::windows {

inline constexpr wchar_t kTrayWindowClass[] = L"KelvarineTray";
inline constexpr UINT kMenuFirstId = 1000;

}  // namespace kv::platform::windows
