#pragma once
// The control API: what a test or a developer does to the simulated desktop
// around the program (copy in another application, click, type, answer a
// dialog, script the network) and what it reads back. Every action takes a
// JSON object and answers JSON; the actions are listed in README.md here.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/json.h"

namespace kv::app {
class App;
}

namespace kv::devserver {

class Desk;

class Control {
 public:
  Control(Desk& desk, app::App& app);

  // Runs the named action. An unknown action or bad arguments come back as
  // an error whose text says what was wrong.
  Result<shell::Json> Act(std::string_view action, const shell::Json& args);
  bool Knows(std::string_view action) const;

  // Everything the control API can read, in one object.
  shell::Json State() const;

 private:
  using Action = std::function<Result<shell::Json>(const shell::Json& args)>;

  Result<shell::Json> copy(const shell::Json& args);
  Result<shell::Json> focus(const shell::Json& args);
  Result<shell::Json> keys(const shell::Json& args);
  Result<shell::Json> close(const shell::Json& args);
  Result<shell::Json> dialog(const shell::Json& args);
  Result<shell::Json> tray(const shell::Json& args);
  Result<shell::Json> http(const shell::Json& args);
  Result<shell::Json> quit(const shell::Json& args);

  Desk& desk_;
  app::App& app_;
  std::map<std::string, Action, std::less<>> actions_;
};

}  // namespace kv::devserver
