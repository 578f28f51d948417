#pragma once
// The notification-area icon (Shell_NotifyIconW), owned by a hidden top-level
// window: top-level, because only those hear "TaskbarCreated", after which
// the icon is added again (Explorer restarted). The menu is a popup menu
// whose choice comes back as WM_COMMAND with the item's id, kMenuFirstId
// plus its position, so a test can post the same message the menu would.
//
// UI thread only.

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/windows/tray_ids.h"
#include "shell/shell_port.h"

namespace kv::platform::windows {

class Win32Tray final : public shell::Tray {
 public:
  // Null when its window cannot be created.
  static std::shared_ptr<Win32Tray> Create(HINSTANCE instance);
  ~Win32Tray() override;
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  // Takes the icon away (the application ends); every later call does nothing.
  void Remove();

  void SetTooltip(std::string text) override;
  void SetIcon(std::vector<uint8_t> png) override;
  void SetMenu(std::vector<shell::MenuItem> items) override;
  void OpenMenu() override;
  void SetClickHandler(std::function<void()> handler) override;
  void SetRightClickHandler(std::function<void()> handler) override;

 private:
  explicit Win32Tray(HWND window) : window_(window) {}

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
  // Adds the icon, or changes it once added.
  void update(DWORD flags);

  HWND window_;
  bool added_ = false;
  std::wstring tooltip_;
  HICON icon_ = nullptr;
  bool ownIcon_ = false;  // icon_ made from a PNG, destroyed with the tray
  std::vector<shell::MenuItem> menu_;
  std::function<void()> onClick_;
  std::function<void()> onRightClick_;
};

}  // namespace kv::platform::windows
