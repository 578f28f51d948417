#pragma once
// The embedded front end as the web views load it: the "kv:" URI scheme,
// answered from memory and registered as secure, so that the page runs as a
// secure context without any server.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::platform::gtk {

// The web context every window's view shares: the scheme, and the engine's
// storage under dataDir (or the engine's default place when empty).
WebKitWebContext* NewWebContext(const std::filesystem::path& dataDir);

// "/" -> "kv://app/", "/?view=settings" -> "kv://app/?view=settings".
std::string PageURI(std::string_view appPath);
// Whether the address is inside the embedded front end.
bool IsPageURI(std::string_view uri);

}  // namespace kv::platform::gtk
