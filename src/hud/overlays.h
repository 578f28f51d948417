#pragma once
// The toast and the content preview, shown through the overlay port. The
// coordinator calls these on the UI thread (HideContentPreview may also come
// from another thread). The toast's 2.2 s hide waits on the task runner and
// then hides through runOnUi, so that the port's toast calls all happen on
// the UI thread and a newer show can never be overtaken by a stale hide.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/task_runner.h"
#include "platform/desktop_port.h"
#include "platform/overlay_port.h"

namespace kv::hud {

class Overlays {
 public:
  // Runs the function on the UI thread (and may wait for it).
  using RunOnUi = std::function<void(std::function<void()>)>;

  // Without runOnUi the hide runs on the runner's thread.
  Overlays(platform::OverlayPort& port, platform::DesktopPort& desktop, TaskRunner& runner, RunOnUi runOnUi = {});

  // "✓  已入队 #<index + 1> · <text>" near the bottom-right corner, in the
  // interface language.
  void ShowEnqueue(int index, std::string_view text, std::string_view language);
  // The text on one line, cut to 80 characters.
  void ShowMessage(std::string_view text);

  // Shows the text beside the panel window, centred on the hovered row
  // (rowTop and rowHeight in the page's CSS pixels from the panel's top). False when there is
  // no panel, no text, or the panel's place or monitor cannot be found.
  bool ShowContentPreview(std::string_view text, std::string_view language, platform::WindowId panel, double rowTop,
                          double rowHeight);
  void HideContentPreview();

 private:
  void showToast(const std::string& text);

  platform::OverlayPort& port_;
  platform::DesktopPort& desktop_;
  TaskRunner& runner_;
  RunOnUi runOnUi_;

  // Each show bumps the generation, which cancels the hides of earlier shows.
  // The lock keeps the comparison and the port call together.
  std::mutex toastMu_;
  uint64_t toastGeneration_ = 0;
};

}  // namespace kv::hud
