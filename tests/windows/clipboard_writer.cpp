// Another program copying text: puts its first argument on the clipboard as
// CF_UNICODETEXT, with the privacy format named by the second argument when
// there is one. Exit code 0 on success.
#include <windows.h>

#include <cstring>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring text = argv[1];
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return 3;
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  bool opened = false;
  for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
    opened = OpenClipboard(nullptr) != FALSE;
    if (!opened) Sleep(10);
  }
  if (!opened) return 4;
  EmptyClipboard();
  bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (ok && argc > 2) {
    const UINT marker = RegisterClipboardFormatW(argv[2]);
    // The marker's content does not matter, only its presence.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 1);
    ok = marker != 0 && empty && SetClipboardData(marker, empty) != nullptr;
  }
  CloseClipboard();
  return ok ? 0 : 5;
}
