#pragma once
// Runs a command of the command line: sends its request over the channel to
// the running program and prints the reply; while no program runs, answers
// the read-only commands from the database opened read-only.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "control/command_line.h"

namespace kv::control {

enum class Reach {
  Answered,
  NotRunning,
  Refused,  // no access, or no answer
  Broken,
};

struct Exchange {
  Reach reach = Reach::Answered;
  std::string text;  // the reply line, or what went wrong
};

struct ClientIO {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // One exchange with the running program.
  std::function<Exchange(std::string_view requestLine)> send;
};

// The exit code.
int RunInvocation(Invocation invocation, const std::filesystem::path& dataDir, ClientIO io);

}  // namespace kv::control
