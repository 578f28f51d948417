// Chooses an item of the running program's tray menu without a mouse: posts
// the WM_COMMAND the menu would send for the item at the given position.
//   kv_tray_command <position>     exit 0 when posted, 1 when no tray window
#include <windows.h>

#include <cwchar>

#include "platform/windows/tray_ids.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const UINT position = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));
  HWND tray = FindWindowW(kv::platform::windows::kTrayWindowClass, nullptr);
  if (!tray) return 1;
  return PostMessageW(tray, WM_COMMAND, MAKEWPARAM(kv::platform::windows::kMenuFirstId + position, 0), 0) ? 0 : 1;
}
