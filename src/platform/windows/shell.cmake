# The Win32 + WebView2 application shell; included by src/platform after the
# Win32 ports (kv_platform_windows). The WebView2 SDK is the NuGet package that
# scripts/restore-webview2 restores with dotnet into a cache folder; the
# configure step runs it (a no-op once restored) unless
# KELVARINE_WEBVIEW2_DIR names a package folder already.
set(KELVARINE_WEBVIEW2_DIR "" CACHE PATH "The restored Microsoft.Web.WebView2 package folder (scripts/restore-webview2)")
if(NOT EXISTS "${KELVARINE_WEBVIEW2_DIR}/build/native/include/WebView2.h")
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/restore-webview2"
    OUTPUT_VARIABLE restored OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "WebView2 SDK not restored (scripts/restore-webview2 failed: ${failed})")
  endif()
  set(KELVARINE_WEBVIEW2_DIR "${restored}" CACHE PATH "" FORCE)
endif()
set(KELVARINE_WEBVIEW2_LOADER "${KELVARINE_WEBVIEW2_DIR}/build/native/x64/WebView2Loader.dll" CACHE INTERNAL "")

kelvarine_module(platform_windows_shell
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shell_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webview_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  DEPS kv_platform_windows kv_shell kv_assets kv_applog kv_base fmt::fmt
       ole32 shlwapi comctl32 dwmapi uuid user32 shell32 advapi32)
# The SDK's and the shim's headers are not ours: no warnings from them.
target_include_directories(kv_platform_windows_shell SYSTEM PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/webview2-shim ${KELVARINE_WEBVIEW2_DIR}/build/native/include)
target_compile_definitions(kv_platform_windows_shell PRIVATE UNICODE _UNICODE NOMINMAX)
