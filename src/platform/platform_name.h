#pragma once
// The desktop and processor this build runs on, named as the update manifest
// and the usage events name them.

#include <string_view>

namespace kv::platform {

#if defined(_WIN32)
inline constexpr std::string_view kPlatformName = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
#else
inline constexpr std::string_view kPlatformName = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kArchitecture = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kArchitecture = "arm64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view kArchitecture = "386";
#else
inline constexpr std::string_view kArchitecture = "unknown";
#endif

}  // namespace kv::platform
