# kelvarine.exe: GUI subsystem, wWinMain, with its icon, manifest and version
# block; WebView2Loader.dll is copied beside it. Included by src/app on Windows.
enable_language(RC)
set(KV_RC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/windows)
configure_file(windows/kelvarine.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.rc @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_RC_DIR}/kelvarine.ico ${KV_RC_DIR}/kelvarine.manifest)

add_executable(kelvarine WIN32 main_windows.cpp ${CMAKE_CURRENT_BINARY_DIR}/kelvarine.rc)
target_link_libraries(kelvarine PRIVATE kv_app kv_platform_windows kv_platform_windows_shell kelvarine_warnings)
target_link_options(kelvarine PRIVATE -municode)
add_custom_command(TARGET kelvarine POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELVARINE_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:kelvarine>
  VERBATIM)
