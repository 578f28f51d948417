/*
 * Keeps the simulated desktop under one mutex: processes map ids to optional executable paths,
 * windows map ids to owner and rectangle, and a foreground id, cursor and monitor list complete
 * the scene. Scene methods change these directly. The DesktopPort queries read them and answer 0
 * or nullopt for unknown ids. Monitor queries go through nearestToRectLocked, which ranks monitors
 * by shared area and then by squared gap; the point query reuses it with a 1 x 1 rectangle.
 */
#include "platform/sim/desktop.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace kv::platform::sim {
namespace {

// Coordinates are widened to 64 bits before subtracting; a zero or negative extent means no
// overlap. E.g. {0,0,10,10} and {5,5,20,20} give 5 x 5 = 25, while rectangles that only touch give
// 0.
int64_t overlapArea(Rect a, Rect b) {
  const int64_t w = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const int64_t h = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the closest points of two rectangles (0 when they touch or overlap).
int64_t gapSquared(Rect a, Rect b) {
  // Each axis takes the gap on whichever side separates the rectangles, or 0 when their ranges
  // meet. E.g. a right edge at 100 and a left edge at 130, with overlapping rows, give dx = 30, dy
  // = 0 and a result of 900.
  const int64_t dx = std::max({int64_t{0}, int64_t{a.left} - b.right, int64_t{b.left} - a.right});
  const int64_t dy = std::max({int64_t{0}, int64_t{a.top} - b.bottom, int64_t{b.top} - a.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

SimDesktop::SimDesktop()
    : cursor_(Point{960, 540}), monitors_{{.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}}} {
  // Starting the own process through StartProcess gives it the first id, 4000.
  own_ = StartProcess("C:\\Program Files\\Kelvarine\\Kelvarine.exe");
}

ProcessId SimDesktop::StartProcess(std::optional<std::string> executablePath) {
  std::lock_guard lock(mu_);
  const ProcessId id = nextProcess_;
  // Ids step by 4, so the first three starts return 4000, 4004 and 4008.
  nextProcess_ += 4;
  processes_.emplace(id, std::move(executablePath));
  return id;
}

WindowId SimDesktop::OpenWindow(ProcessId owner, Rect rect) {
  std::lock_guard lock(mu_);
  const WindowId id = nextWindow_;
  // Window ids step by 0x10 from 0x10010; the new window does not change foreground_.
  nextWindow_ += 0x10;
  windows_.emplace(id, Window{owner, rect});
  return id;
}

void SimDesktop::CloseWindow(WindowId window) {
  std::lock_guard lock(mu_);
  windows_.erase(window);
  // Clearing the foreground with its window means ForegroundWindow never reports a closed id.
  if (foreground_ == window) foreground_ = 0;
}

void SimDesktop::SetWindowRect(WindowId window, Rect rect) {
  std::lock_guard lock(mu_);
  if (const auto it = windows_.find(window); it != windows_.end()) it->second.rect = rect;
}

void SimDesktop::SetForeground(WindowId window) {
  std::lock_guard lock(mu_);
  // An unknown or already closed id clears the foreground, just as 0 does.
  foreground_ = windows_.contains(window) ? window : 0;
}

void SimDesktop::RefuseActivation(bool refuse) {
  std::lock_guard lock(mu_);
  refuseActivation_ = refuse;
}

void SimDesktop::SetCursor(std::optional<Point> cursor) {
  std::lock_guard lock(mu_);
  cursor_ = cursor;
}

void SimDesktop::SetMonitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mu_);
  monitors_ = std::move(monitors);
}

std::vector<WindowId> SimDesktop::Activations() const {
  std::lock_guard lock(mu_);
  return activations_;
}

WindowId SimDesktop::ForegroundWindow() {
  std::lock_guard lock(mu_);
  return foreground_;
}

ProcessId SimDesktop::WindowProcess(WindowId window) {
  std::lock_guard lock(mu_);
  const auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.owner;
}

std::optional<std::string> SimDesktop::ProcessExecutablePath(ProcessId process) {
  std::lock_guard lock(mu_);
  const auto it = processes_.find(process);
  return it == processes_.end() ? std::nullopt : it->second;
}

bool SimDesktop::IsWindow(WindowId window) {
  std::lock_guard lock(mu_);
  return windows_.contains(window);
}

bool SimDesktop::ActivateWindow(WindowId window) {
  std::lock_guard lock(mu_);
  // The request is recorded before the checks, so refused and unknown windows also appear in
  // Activations.
  activations_.push_back(window);
  if (refuseActivation_ || !windows_.contains(window)) return false;
  foreground_ = window;
  return true;
}

ProcessId SimDesktop::OwnProcessId() {
  std::lock_guard lock(mu_);
  return own_;
}

std::optional<Point> SimDesktop::CursorPosition() {
  std::lock_guard lock(mu_);
  return cursor_;
}

std::optional<Rect> SimDesktop::WorkAreaAt(Point point) {
  std::lock_guard lock(mu_);
  const Monitor* m = nearestToPointLocked(point);
  // nullopt only when the monitor list is empty.
  return m ? std::optional(m->workArea) : std::nullopt;
}

std::optional<Rect> SimDesktop::WorkAreaOfWindow(WindowId window) {
  std::lock_guard lock(mu_);
  const auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  const Monitor* m = nearestToRectLocked(it->second.rect);
  return m ? std::optional(m->workArea) : std::nullopt;
}

std::optional<Rect> SimDesktop::WindowRect(WindowId window) {
  std::lock_guard lock(mu_);
  const auto it = windows_.find(window);
  return it == windows_.end() ? std::nullopt : std::optional(it->second.rect);
}

void SimDesktop::MoveWindow(WindowId window, Point topLeft) {
  std::lock_guard lock(mu_);
  if (const auto it = windows_.find(window); it != windows_.end()) {
    Rect& rect = it->second.rect;
    // Width and height are kept; only the origin moves.
    rect = Rect::At(topLeft, {rect.Width(), rect.Height()});
  }
}

// The monitor that contains the point, else the closest one; the first listed wins ties.
const Monitor* SimDesktop::nearestToPointLocked(Point p) const {
  // A 1 x 1 rectangle at the point shares area 1 with a monitor that contains it; when it is on
  // none, the gap rule picks the closest.
  return nearestToRectLocked(Rect::At(p, {1, 1}));
}

// The monitor that shares the most area with the rectangle; when it is on
// none, the closest one. The first listed wins ties.
const Monitor* SimDesktop::nearestToRectLocked(Rect r) const {
  const Monitor* best = nullptr;
  int64_t bestOverlap = 0;
  int64_t bestGap = std::numeric_limits<int64_t>::max();
  for (const Monitor& m : monitors_) {
    const int64_t overlap = overlapArea(m.bounds, r);
    const int64_t gap = gapSquared(m.bounds, r);
    // Any positive overlap beats all gap-only candidates, and gaps are compared only while nothing
    // overlaps yet. Strict comparisons keep the earlier monitor on ties. E.g. with monitors
    // {0,0,1920,1080} and {1920,0,3840,1080}, a window {1800,100,2100,500} overlaps them by 48000
    // and 72000, so the second wins.
    if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && gap < bestGap)) {
      best = &m;
      bestOverlap = overlap;
      bestGap = gap;
    }
  }
  // nullptr only when monitors_ is empty, because the first monitor always passes one of the two
  // tests.
  return best;
}

}  // namespace kv::platform::sim
