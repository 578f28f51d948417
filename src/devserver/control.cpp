/*
 * Runs the control API's actions against the simulated desktop and reports its state. The
 * constructor fills a name-to-handler map from a table of member functions, and Act looks a name
 * up and passes it the JSON arguments. Handlers check their arguments first, then drive the
 * clipboard, windows, keyboard, dialogs, tray, HTTP client or quit paths and return a small JSON
 * result. State assembles one JSON snapshot of what the simulation records, for a test or browser
 * to read.
 */
#include "devserver/control.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "devserver/desk.h"
#include "hud/style.h"

namespace kv::devserver {
namespace {

using platform::WindowId;
using platform::sim::DialogAnswer;
using shell::Json;

// Fails when args is not an object or the key is absent or not a string, with a message such as
// "text" must be a string; a number is not converted.
Result<std::string> stringField(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return Fail(fmt::format("\"{}\" must be a string", key));
  }
  return args[key].get<std::string>();
}

// Uses the same tests as stringField, but a missing or wrongly typed value simply counts as not
// given.
std::optional<std::string> optionalString(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
  return args[key].get<std::string>();
}

Json rectJson(const Rect& r) { return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}}; }

// Two lowercase hex digits per channel, so red 255, green 128 and blue 0 give "#ff8000".
std::string colourText(hud::Rgb c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

// How the overlay port draws the overlay, so that a browser can draw it alike.
Json styleJson(const hud::OverlayStyle& style) {
  const Insets& in = style.textInsets;
  // A style without a border reports null, and "wrapped" is true only for the WrappedTopLeft
  // layout.
  return {{"font", {{"face", style.font.face}, {"charHeight", style.font.charHeight}, {"weight", style.font.weight}}},
          {"background", colourText(style.background)},
          {"border", style.border ? Json(colourText(*style.border)) : Json(nullptr)},
          {"text", colourText(style.text)},
          {"textInsets", {{"left", in.left}, {"top", in.top}, {"right", in.right}, {"bottom", in.bottom}}},
          {"wrapped", style.layout == hud::TextLayout::WrappedTopLeft}};
}

Json overlayJson(const platform::sim::OverlayState& overlay, const hud::OverlayStyle& style) {
  Json shows = Json::array();
  // "shows" keeps only each show's text, in the recorded order.
  for (const auto& show : overlay.shows) shows.push_back(show.text);
  return {{"visible", overlay.visible}, {"text", overlay.text},      {"shows", std::move(shows)},
          {"bounds", rectJson(overlay.bounds)}, {"style", styleJson(style)}};
}

Json windowJson(const platform::sim::SimWindowState& w, const std::optional<Rect>& placed) {
  // "bounds" comes from the desktop's own rectangle and is null when it has none, while width and
  // height come from the shell's record.
  return {{"window", w.handle},          {"title", w.options.title},  {"url", w.options.url},
          {"visible", w.visible},        {"focused", w.focused},      {"minimised", w.minimised},
          {"alwaysOnTop", w.alwaysOnTop}, {"throttled", w.webViewThrottled}, {"closed", w.closed},
          {"width", w.size.width},        {"height", w.size.height},
          {"bounds", placed ? rectJson(*placed) : Json(nullptr)}};
}

Json dialogJson(const platform::sim::ShownDialog& d) {
  using Type = platform::sim::ShownDialog::Type;
  if (d.type == Type::Message) {
    return {{"type", "message"},
            {"title", d.message.title},
            {"message", d.message.message},
            {"buttons", d.message.buttons}};
  }
  // Every dialog type other than Message and SaveFile is reported as "open".
  return {{"type", d.type == Type::SaveFile ? "save" : "open"},
          {"title", d.file.title},
          {"defaultName", d.file.defaultName}};
}

}  // namespace

Control::Control(Desk& desk, app::App& app) : desk_(desk), app_(app) {
  // Each action name binds to one member function, and the closures capture this, so they always
  // act on the object that built them.
  const std::pair<const char*, Result<Json> (Control::*)(const Json&)> table[] = {
      {"copy", &Control::copy},     {"focus", &Control::focus}, {"keys", &Control::keys},
      {"close", &Control::close},   {"dialog", &Control::dialog}, {"tray", &Control::tray},
      {"http", &Control::http},     {"quit", &Control::quit},
  };
  for (const auto& [name, member] : table) {
    actions_.emplace(name, [this, member](const Json& args) { return (this->*member)(args); });
  }
}

bool Control::Knows(std::string_view action) const { return actions_.contains(action); }

// An unknown name fails with the name quoted, for example unknown control action "paste".
Result<Json> Control::Act(std::string_view action, const Json& args) {
  const auto it = actions_.find(action);
  if (it == actions_.end()) return Fail(fmt::format("unknown control action \"{}\"", action));
  return it->second(args);
}

// {"text": "...", "app": "C:\\Tools\\Editor.exe", "formats": ["ClipboardViewerIgnore"]}:
// the application (when given) comes to the front and copies the text.
Result<Json> Control::copy(const Json& args) {
  auto text = stringField(args, "text");
  if (!text) return Fail(text.error());
  std::vector<std::string> formats;
  // "formats" is optional, but when given every element must be a string; one bad element fails
  // the call before any window is focused or anything is copied.
  if (args.contains("formats")) {
    if (!args["formats"].is_array()) return Fail(std::string("\"formats\" must be a list of strings"));
    for (const Json& f : args["formats"]) {
      if (!f.is_string()) return Fail(std::string("\"formats\" must be a list of strings"));
      formats.push_back(f.get<std::string>());
    }
  }
  Json window = nullptr;
  // With an app, its window is brought to the front before the copy and its id is returned;
  // without one, "window" stays null.
  if (const auto app = optionalString(args, "app")) {
    const WindowId id = desk_.AppWindow(*app);
    desk_.Focus(id);
    window = id;
  }
  desk_.clipboard.Copy(*text, std::move(formats));
  desk_.clipboard.WaitUntilHandled();  // the program's own write-back included
  return Json{{"window", window}};
}

// {"window": id} or {"app": path}: the user clicks that window.
Result<Json> Control::focus(const Json& args) {
  WindowId window = 0;
  // "app" wins when both keys are given, and a window id must be an unsigned JSON number, so -1 or
  // 1.5 fail.
  if (const auto app = optionalString(args, "app")) {
    window = desk_.AppWindow(*app);
  } else if (args.is_object() && args.contains("window") && args["window"].is_number_unsigned()) {
    window = args["window"].get<WindowId>();
  } else {
    return Fail(std::string("\"window\" (a window id) or \"app\" (an executable path) is required"));
  }
  return Json{{"window", window}, {"focused", desk_.Focus(window)}};
}

// {"keys": ["Control+V", "Alt", "Alt"]}: each chord pressed and released in turn.
Result<Json> Control::keys(const Json& args) {
  if (!args.is_object() || !args.contains("keys") || !args["keys"].is_array()) {
    return Fail(std::string("\"keys\" must be a list of chords"));
  }
  for (const Json& chord : args["keys"]) {
    if (!chord.is_string()) return Fail(std::string("\"keys\" must be a list of chords"));
    // Every chord is checked before the first is pressed.
    if (auto parsed = ChordKeys(chord.get<std::string>()); !parsed) return Fail(parsed.error());
  }
  for (const Json& chord : args["keys"]) {
    // A failed press stops the list, and the chords before it have already been pressed and
    // released.
    if (auto pressed = desk_.PressChord(chord.get<std::string>()); !pressed) return Fail(pressed.error());
  }
  return Json(nullptr);
}

// {"window": id}: the window's close box.
Result<Json> Control::close(const Json& args) {
  if (!args.is_object() || !args.contains("window") || !args["window"].is_number_unsigned()) {
    return Fail(std::string("\"window\" must be a window id"));
  }
  // "closed" is the shell's answer for that id, and the id must be an unsigned JSON number.
  return Json{{"closed", desk_.shell.UserClose(args["window"].get<WindowId>())}};
}

// {"answer": "button", "label": "确认"} | "enter" | "escape" | "dismiss" |
// {"answer": "path", "path": "/tmp/x.json"} | {"answer": "fail", "error": "..."}:
// how the user answers the next dialog.
Result<Json> Control::dialog(const Json& args) {
  // An absent or non-string "answer" fails before anything is scripted.
  auto answer = stringField(args, "answer");
  if (!answer) return Fail(answer.error());
  DialogAnswer scripted;
  // Button, path and fail answers need their extra string field; enter, escape and dismiss need
  // none.
  if (*answer == "button") {
    auto label = stringField(args, "label");
    if (!label) return Fail(label.error());
    scripted = DialogAnswer::Button(std::move(*label));
  } else if (*answer == "path") {
    auto path = stringField(args, "path");
    if (!path) return Fail(path.error());
    scripted = DialogAnswer::Path(std::move(*path));
  } else if (*answer == "fail") {
    auto error = stringField(args, "error");
    if (!error) return Fail(error.error());
    scripted = DialogAnswer::Fail(std::move(*error));
  } else if (*answer == "enter") {
    scripted = DialogAnswer::Enter();
  } else if (*answer == "escape") {
    scripted = DialogAnswer::Escape();
  } else if (*answer == "dismiss") {
    scripted = DialogAnswer::Dismiss();
  } else {
    return Fail(fmt::format("unknown answer \"{}\"", *answer));
  }
  desk_.shell.ScriptDialog(std::move(scripted));
  // "pending" is the shell's count of answers left after this one is queued.
  return Json{{"pending", desk_.shell.DialogAnswersLeft()}};
}

// {"action": "click" | "rightClick"} or {"action": "menu", "label": "..."}.
Result<Json> Control::tray(const Json& args) {
  auto action = stringField(args, "action");
  if (!action) return Fail(action.error());
  bool done = false;
  // Only the menu action reads "label", and "done" is whatever the shell reports for the click.
  if (*action == "click") {
    done = desk_.shell.ClickTray();
  } else if (*action == "rightClick") {
    done = desk_.shell.RightClickTray();
  } else if (*action == "menu") {
    auto label = stringField(args, "label");
    if (!label) return Fail(label.error());
    done = desk_.shell.ClickMenuItem(*label);
  } else {
    return Fail(fmt::format("unknown tray action \"{}\"", *action));
  }
  return Json{{"done", done}};
}

// {"status": 200, "body": "..."} or {"error": "..."}: the answer to the
// program's next outgoing request (the update check). Nothing scripted: the
// request fails as an unreachable host would.
Result<Json> Control::http(const Json& args) {
  // "error" wins over "status" when both are present; the status must be a JSON integer, so 200.0
  // is refused, and a missing or non-string body becomes empty.
  if (const auto error = optionalString(args, "error")) {
    desk_.http.Enqueue(Fail(*error));
  } else if (args.is_object() && args.contains("status") && args["status"].is_number_integer()) {
    desk_.http.Enqueue(platform::sim::SimHttpClient::Reply(args["status"].get<int>(),
                                                           optionalString(args, "body").value_or("")));
  } else {
    return Fail(std::string("\"status\" (an integer) or \"error\" (a string) is required"));
  }
  return Json(nullptr);
}

// {"via": "tray"}: the tray's quit item, which ends the program; {"via":
// "shell"}: any other quit request, which the program refuses.
Result<Json> Control::quit(const Json& args) {
  auto via = stringField(args, "via");
  if (!via) return Fail(via.error());
  // Both paths are followed by a read of the shell's ended flag, so the reply shows whether that
  // quit really ended the program.
  if (*via == "tray") {
    app_.Quit();
  } else if (*via == "shell") {
    desk_.shell.Quit();
  } else {
    return Fail(fmt::format("unknown quit path \"{}\"", *via));
  }
  return Json{{"ended", desk_.shell.Ended()}};
}

Json Control::State() const {
  Json windows = Json::array();
  for (const auto& w : desk_.shell.Windows()) windows.push_back(windowJson(w, desk_.desktop.WindowRect(w.handle)));

  Json apps = Json::array();
  // For each application window, this lists its path, its id, the text typed into it and the
  // chords it received.
  for (const auto& [path, window] : desk_.AppWindows()) {
    apps.push_back({{"app", path},
                    {"window", window},
                    {"text", desk_.keyboard.TextOf(window)},
                    {"chords", desk_.keyboard.ChordsReceived(window)}});
  }

  Json tray = nullptr;
  // No tray gives null; menu separators appear as null entries, and the icon is reported only by
  // its size in bytes.
  if (const auto t = desk_.shell.Tray()) {
    Json menu = Json::array();
    for (const auto& item : t->menu) menu.push_back(item.separator ? Json(nullptr) : Json(item.label));
    tray = {{"tooltip", t->tooltip}, {"menu", std::move(menu)}, {"iconBytes", t->icon.size()},
            {"menuOpens", t->menuOpens}, {"removed", t->removed}};
  }

  Json dialogs = Json::array();
  for (const auto& d : desk_.shell.Dialogs()) dialogs.push_back(dialogJson(d));

  Json hotkeys = Json::array();
  for (const auto& chord : desk_.hotkeys.Live()) hotkeys.push_back({{"mods", chord.mods}, {"key", chord.key}});

  Json requests = Json::array();
  for (const auto& r : desk_.http.Requests()) requests.push_back({{"method", r.method}, {"url", r.url}});

  // This is null when no autostart entry exists.
  const auto autostart = desk_.autostart.Entry();
  // The toast and preview each carry the style they are drawn with, so a browser can reproduce
  // them.
  return {{"foreground", desk_.desktop.ForegroundWindow()},
          {"windows", std::move(windows)},
          {"apps", std::move(apps)},
          {"tray", std::move(tray)},
          {"toast", overlayJson(desk_.overlays.Toast(), hud::kToastStyle)},
          {"preview", overlayJson(desk_.overlays.Preview(), hud::kPreviewStyle)},
          {"clipboard", desk_.clipboard.Text()},
          {"dialogs", std::move(dialogs)},
          {"dialogAnswersLeft", desk_.shell.DialogAnswersLeft()},
          {"openedURLs", desk_.system.OpenedURLs()},
          {"autostart", autostart ? Json(*autostart) : Json(nullptr)},
          {"hotkeys", std::move(hotkeys)},
          {"hookInstalled", desk_.keyboardHook.Installed()},
          {"httpRequests", std::move(requests)},
          {"ended", desk_.shell.Ended()}};
}

}  // namespace kv::devserver
