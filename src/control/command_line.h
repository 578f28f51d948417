#pragma once
// The `kelvarine` command line: with no command it starts the program; a
// command acts on the running program or, for the read-only ones while no
// program runs, on the history database directly. The texts of --help,
// including the exit codes and the JSON output, are the reference for users.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "control/protocol.h"

namespace kv::control {

// How the reply of a command is shown.
enum class Output {
  Nothing,  // success says nothing
  Entries,  // list, search
  Text,     // get: the exact text
  Added,    // add: the new entry's id
  Status,
  Queue,
  Imported,
};

struct Invocation {
  std::optional<std::filesystem::path> dataDir;
  // Empty: start the program.
  std::optional<Request> request;
  Output output = Output::Nothing;
  bool json = false;
  bool newline = false;         // get: end the text with a line feed
  bool readStdin = false;       // add: the text comes from stdin
  bool confirmed = false;       // clear: --yes
  std::string query;            // search: the preview is placed around it
};

// The invocation, or the exit code when parsing ended the run: 0 after
// --help, 1 after a usage error (reported on `err`).
std::variant<Invocation, int> ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                               std::ostream& err);

// The command works without a running program (read-only).
bool ReadsOnly(const Request& request);

}  // namespace kv::control
