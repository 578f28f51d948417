// Holds Wine's desktop for a whole test run. The first program that needs the
// desktop starts Wine's desktop process, which keeps that program's output
// open until the desktop closes, and the desktop closes only when no program
// uses it any more. Started first, with its output on /dev/null, this holder
// owns the desktop process instead of a test whose output ctest waits for.
// It creates the file named by its argument once the desktop is up, then
// waits until the run's wineserver is stopped.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || !GetDesktopWindow()) return 1;
  HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 2;
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
