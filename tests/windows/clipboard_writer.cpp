// Another program copying text: puts its first argument on the clipboard as
// CF_UNICODETEXT, with the privacy format named by the second argument when
// there is one: "Name" for a marker whose presence counts, "Name=N" for one
// holding the DWORD N. Exit code 0 on success.
#include <windows.h>

#include <cstring>
#include <cwchar>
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
    const std::wstring markerArg = argv[2];
    const size_t equals = markerArg.find(L'=');
    const UINT marker = RegisterClipboardFormatW(markerArg.substr(0, equals).c_str());
    const DWORD value = equals == std::wstring::npos ? 0 : std::wcstoul(markerArg.c_str() + equals + 1, nullptr, 10);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof value);
    if (data) {
      std::memcpy(GlobalLock(data), &value, sizeof value);
      GlobalUnlock(data);
    }
    ok = marker != 0 && data && SetClipboardData(marker, data) != nullptr;
  }
  CloseClipboard();
  return ok ? 0 : 5;
}
