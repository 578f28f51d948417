#include "app/desktop_ports.h"

#include <utility>

#include "platform/curl/curl_http_client.h"
#include "platform/linux/autostart.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/desktop.h"
#include "platform/linux/hotkeys.h"
#include "platform/linux/key_input.h"
#include "platform/linux/keyboard_hook.h"
#include "platform/linux/overlays.h"
#include "platform/linux/synthetic_keys.h"
#include "platform/linux/system.h"

namespace kv::app {

struct DesktopPorts::Impl {
  // The key input port and the keyboard hook share the notes of injected keys.
  platform::x11::SyntheticKeys synthetic;
  platform::x11::X11Clipboard clipboard;
  platform::x11::X11Desktop desktop;
  platform::x11::X11KeyInput keys{synthetic};
  platform::x11::X11Hotkeys hotkeys;
  platform::x11::X11KeyboardHook keyboardHook{synthetic};
  platform::x11::X11Overlays overlays;
  platform::x11::XdgAutostart autostart;
  platform::x11::LinuxSystem system;
  platform::CurlHttpClient http;
};

DesktopPorts::DesktopPorts() : impl_(std::make_unique<Impl>()) {}
DesktopPorts::~DesktopPorts() = default;

Ports DesktopPorts::ForApp(std::string executablePath) {
  return app::Ports{.clipboard = impl_->clipboard,
                    .desktop = impl_->desktop,
                    .keys = impl_->keys,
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
