#pragma once
// The WebView2 side of the Windows shell: one environment per process (loaded
// from WebView2Loader.dll at run time, so a machine without the loader or the
// runtime still runs the program, only without pages) and one web view per
// window, showing the embedded front end.
//
// Pages come from memory through WebResourceRequested under one fixed https
// origin; no loopback server, no files. Navigation and new windows outside
// that origin are refused and http(s) addresses go to the default browser.
// The page talks through chrome.webview.postMessage / PostWebMessageAsJson
// in the envelope of shell/page_bridge.h.
//
// Everything here runs on the UI thread (an STA with a message loop).

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "shell/shell_port.h"

struct ICoreWebView2Environment;

namespace kv::platform::windows {

// "https://kelvarine.invalid": the reserved .invalid name never resolves, so
// nothing but this process can answer for it.
extern const wchar_t kPageOrigin[];

class WebView;

class WebViewEnvironment {
 public:
  // What a web view reports to its window.
  struct ViewEvents {
    std::function<void(std::string json)> message;  // a page's message (JSON text)
    std::function<void()> loading;                  // a new document starts
    std::function<void(std::string url)> external;  // an address outside the origin
    std::function<void()> failed;                   // the view cannot be created
  };
  // Runs a function on the UI thread later, outside the runtime's callbacks.
  using Post = std::function<void(std::function<void()>)>;

  // userDataFolder: where WebView2 keeps its profile (under the data directory).
  WebViewEnvironment(std::wstring userDataFolder, Post post);
  ~WebViewEnvironment();
  WebViewEnvironment(const WebViewEnvironment&) = delete;
  WebViewEnvironment& operator=(const WebViewEnvironment&) = delete;

  // Loads the loader and asks for the runtime; creation finishes later, in
  // the message loop. An error says what is missing (no loader, no runtime).
  Result<> Start();
  bool Available() const { return started_ && !failed_; }
  // The runtime's version, e.g. "131.0.2903.40"; empty before Start.
  const std::string& RuntimeVersion() const { return version_; }

  // A web view inside `parent`, created as soon as the environment is ready;
  // calls on it before then are remembered.
  std::shared_ptr<WebView> NewView(HWND parent, const std::string& path, shell::Rgba background, ViewEvents events);

 private:
  friend class WebView;
  HRESULT createEnvironment();
  void environmentCreated(HRESULT result, ICoreWebView2Environment* environment);
  // The browser process ended: a new environment, then every view again.
  void browserExited();

  std::wstring userDataFolder_;
  Post post_;
  HMODULE loader_ = nullptr;
  void* create_ = nullptr;  // the loader's CreateCoreWebView2EnvironmentWithOptions
  ICoreWebView2Environment* environment_ = nullptr;  // owned reference
  bool started_ = false;
  bool failed_ = false;
  bool environmentFailed_ = false;  // the runtime was found but gave no environment
  std::string version_;
  std::vector<std::weak_ptr<WebView>> views_;    // every view made, for a browser restart
  std::vector<std::weak_ptr<WebView>> waiting_;  // views asked for before the environment was ready
};

// One web view. Calls before it exists are kept and applied when it does.
class WebView {
 public:
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Sends a message (JSON text) to the page; dropped before the page exists.
  void Post(const std::string& json);
  // A hidden view is marked not visible and suspended, so the engine
  // throttles its timers and drawing; showing it resumes it.
  void SetVisible(bool visible);
  void SetBackground(shell::Rgba colour);
  // Where the view sits in the parent's client area.
  void SetBounds(const RECT& bounds);
  // Moves the keyboard focus into the page; remembered until the view exists.
  void Focus();
  // The parent moved: popups (select lists, tooltips) open at the new place.
  void ParentMoved();
  // The runtime was found but the view could not be created. Without any
  // runtime a view is never made and does not count as failed.
  bool Failed() const;

 private:
  friend class WebViewEnvironment;
  struct Impl;
  explicit WebView(std::unique_ptr<Impl> impl);
  void create(ICoreWebView2Environment* environment);
  // Drops the controller of a failed process; the view is made again.
  void close();

  std::unique_ptr<Impl> impl_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // watched by pending creation
};

}  // namespace kv::platform::windows
