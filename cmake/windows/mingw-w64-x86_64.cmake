# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
# KELVARINE_WIN_DEPS names the folder scripts/setup-windows filled with the
# cross-built libraries; nothing is taken from the host's own library folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_kv_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_kv_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kv_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_kv_triple}-windres)

if(NOT KELVARINE_WIN_DEPS AND DEFINED ENV{KELVARINE_WIN_DEPS})
  set(KELVARINE_WIN_DEPS "$ENV{KELVARINE_WIN_DEPS}")
endif()
set(KELVARINE_WIN_DEPS "${KELVARINE_WIN_DEPS}" CACHE PATH "Cross-built Windows libraries (scripts/setup-windows)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVARINE_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_kv_triple} ${KELVARINE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg_check_modules() must see the Windows .pc files only.
set(PKG_CONFIG_EXECUTABLE ${_kv_triple}-pkg-config CACHE FILEPATH "")
if(KELVARINE_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${KELVARINE_WIN_DEPS}/lib/pkgconfig)
endif()

# The W forms of the Win32 API. -municode itself (wide entry point) belongs to
# the link of a program with wmain/wWinMain only: the gtest programs have main.
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE")
# Self-contained .exe files: no libstdc++/libgcc/winpthread DLLs beside them.
# libstdc++ 12 in C++23 defines std::type_info::operator== inline in <typeinfo>
# and again in libstdc++.a, hence the second flag; the Linux build still
# catches real duplicate symbols.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# Tests run under Wine. CACHE, so a -D on the command line still wins.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run CACHE STRING "")
