/*
 * Builds the ports the Linux program runs on. One Impl owns every port object, ForApp hands out
 * references into it, and system() gives the shell the same GIO system port. Most ports are the
 * sim implementations kept in memory; only HTTP, through curl, and the system port reach the host.
 */
#include "app/desktop_ports.h"

#include <gio/gio.h>

#include <string_view>
#include <utility>

#include "applog/applog.h"
#include "platform/curl/curl_http_client.h"
#include "platform/sim/autostart.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/desktop.h"
#include "platform/sim/hotkeys.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/overlays.h"
#include "platform/system_port.h"
#include "sysinfo/sysinfo.h"

namespace kv::app {
namespace {

// The default browser through GIO: the address is one argument of the launch.
class GioSystem final : public platform::SystemPort {
 public:
  std::string Description() override { return sysinfo::Describe(); }
  Result<> OpenURL(std::string_view url) override {
    GError* error = nullptr;
    // The launch needs a NUL-terminated string, hence the copy; on success the error is not read.
    if (g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error)) return {};
    // GIO may fail without filling the error, so a fixed message covers that case; the error is
    // freed only after its message is copied.
    std::string message = error ? error->message : "cannot open the address";
    if (error) g_error_free(error);
    return Fail(std::move(message));
  }
};

}  // namespace

struct DesktopPorts::Impl {
  platform::sim::SimDesktop desktop;
  platform::sim::SimClipboard clipboard;
  // Order matters here: keyboard, hotkeys and keyboardHook take references to members declared
  // above them, which are constructed first.
  platform::sim::SimKeyboard keyboard{desktop, clipboard};
  platform::sim::SimHotkeys hotkeys{keyboard};
  platform::sim::SimKeyboardHook keyboardHook{keyboard};
  platform::sim::SimOverlays overlays;
  platform::sim::SimAutostart autostart;
  platform::CurlHttpClient http;
  GioSystem system;
};

DesktopPorts::DesktopPorts() : impl_(std::make_unique<Impl>()) {}
DesktopPorts::~DesktopPorts() = default;

Result<> DesktopPorts::Start() {
  applog::Log("desktop: clipboard, desktop, keys, shortcuts, keyboard hook, overlays and launch at login are "
              "in-memory stand-ins in this build");
  return {};
}

// The references point into impl_, so the returned Ports must not outlive this object.
Ports DesktopPorts::ForApp(std::string executablePath) {
  return app::Ports{.clipboard = impl_->clipboard,
                    .desktop = impl_->desktop,
                    .keys = impl_->keyboard,
                    .hotkeys = impl_->hotkeys,
                    .keyboardHook = impl_->keyboardHook,
                    .overlays = impl_->overlays,
                    .autostart = impl_->autostart,
                    .system = impl_->system,
                    .http = impl_->http,
                    .executablePath = std::move(executablePath),
                    .platformName = "linux"};
}

platform::SystemPort& DesktopPorts::system() { return impl_->system; }

}  // namespace kv::app
