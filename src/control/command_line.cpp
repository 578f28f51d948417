/*
 * Builds the command-line grammar with CLI11 and turns the parsed words into an Invocation: the
 * request to send, how its reply prints, and client-side flags. Every option of every subcommand
 * writes into one shared Parsed value. Each subcommand is paired with a fill function that builds
 * the request from that value once parsing is done. Only the fills of parsed subcommands run, and
 * at most one subcommand is chosen at each level, so one request is set, or none when no command
 * was given. A parse error or a help request ends with an exit code instead of an Invocation.
 */
#include "control/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "control/entries.h"

namespace kv::control {
namespace {

using shell::Json;

// Shown under the top-level help only. Each subcommand's help carries the short kCommandFooter,
// which points back here.
constexpr const char* kFooter = R"(Exit codes:
  0  done
  1  usage error
  2  no entry with that id
  3  Kelvarine is not running (the command needs the running program)
  4  refused (a bad or too large file, a text that is not kept, no access), the reason on stderr

Output: one entry per line, "ID<TAB>MARKS<TAB>PREVIEW", where MARKS holds P for
pinned and S for a secret ("-" for neither). With --json: an array of entries
{"id", "text", "createdAt", "lastUsedAt", "useCount", "pinned", "secret"}, times
in ISO 8601 UTC ("2026-05-01T08:30:00Z", lastUsedAt null when never used). The
text of a secret is masked unless --reveal is given.

list, search, get and status also work while Kelvarine is not running: they
read the history database directly.)";

constexpr const char* kCommandFooter =
    "Exit codes: 0 done, 1 usage error, 2 no entry with that id, 3 Kelvarine is not running, 4 refused "
    "(kelvarine --help says more).";

// Fields are shared between subcommands: limit by list and search; text by search, add and queue
// add; id by every id command. This works because only one subcommand's values are ever read.
struct Parsed {
  std::string dataDir;
  int64_t limit = kDefaultListLimit;
  bool pinned = false;
  bool json = false;
  bool reveal = false;
  bool newline = false;
  bool yes = false;
  bool keepPinned = false;
  int64_t id = 0;
  std::vector<int64_t> ids;
  std::string text;
  std::string file;
};

// One command: its name, the request it sends and how its reply shows.
struct Command {
  // Owned by the top-level CLI::App. fill runs only when this subcommand was parsed, and reads
  // Parsed only after parsing has finished.
  CLI::App* app;
  std::function<void(Invocation&)> fill;
};

CLI::Option* idArgument(CLI::App* command, int64_t& id) {
  // PositiveNumber rejects 0 and negatives at parse time, so an id command never sends id 0.
  return command->add_option("ID", id, "The entry's id (as list shows it)")->required()->check(CLI::PositiveNumber);
}

void addJsonFlag(CLI::App* command, Parsed& p) { command->add_flag("--json", p.json, "Print JSON (see kelvarine --help)"); }

void addRevealFlag(CLI::App* command, Parsed& p) {
  command->add_flag("--reveal", p.reveal, "Show the texts of secrets instead of their masks");
}

// Resolved against the client's working directory before it is sent, because the running program,
// whose working directory can differ, opens the file.
std::string absolutePath(const std::string& file) { return std::filesystem::absolute(file).string(); }

}  // namespace

bool ReadsOnly(const Request& request) {
  // search is sent as list, so it also counts as read-only and is answered from the database when
  // nothing runs.
  return request.command == "list" || request.command == "get" || request.command == "status";
}

std::variant<Invocation, int> ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                               std::ostream& err) {
  Parsed p;
  CLI::App app("Kelvarine, a clipboard manager. Without a command: start it (or show the settings of the running one).",
               "kelvarine");
  app.footer(kFooter);
  // fallthrough lets a top-level option such as --data-dir come after the subcommand, as in
  // kelvarine list --data-dir DIR.
  app.fallthrough();
  // Giving no subcommand is allowed, and then the program starts; at most one may be given.
  app.require_subcommand(0, 1);
  app.add_option("--data-dir", p.dataDir, "The data directory (default: $XDG_DATA_HOME/Kelvarine)");

  std::vector<Command> commands;
  const auto simple = [&](const char* name, const char* help) {
    // These requests carry only their name and leave the output kind at its default. The name is a
    // string literal, so the lambda can keep the pointer.
    commands.push_back({app.add_subcommand(name, help), [name](Invocation& inv) { inv.request = Request{name}; }});
    return commands.back().app;
  };

  simple("toggle", "Show the panel, or hide it the way its shortcut does");
  simple("show", "Show the panel at the pointer");
  simple("settings", "Open the settings window");
  simple("quit", "Quit the running program");

  CLI::App* list = app.add_subcommand("list", "Print the newest entries of the history");
  list->add_option("--limit", p.limit, "How many entries (default 50)")->check(CLI::PositiveNumber);
  list->add_flag("--pinned", p.pinned, "Only the pinned entries");
  addJsonFlag(list, p);
  addRevealFlag(list, p);
  // The fill captures p by reference. It runs inside ParseCommandLine after parse, while p is
  // still alive.
  commands.push_back({list, [&p](Invocation& inv) {
                        inv.request = Request{"list", Json{{"limit", p.limit}, {"pinned", p.pinned}, {"reveal", p.reveal}}};
                        inv.output = Output::Entries;
                      }});

  CLI::App* search = app.add_subcommand("search", "Print the entries matching a text, as the panel's search finds them");
  search->add_option("TEXT", p.text, "What to search for")->required();
  search->add_option("--limit", p.limit, "How many entries (default 50)")->check(CLI::PositiveNumber);
  addJsonFlag(search, p);
  addRevealFlag(search, p);
  commands.push_back({search, [&p](Invocation& inv) {
                        inv.request = Request{"list", Json{{"limit", p.limit}, {"query", p.text}, {"reveal", p.reveal}}};
                        inv.output = Output::Entries;
                        // The query is also kept on the invocation and passed to the preview of
                        // each printed entry.
                        inv.query = p.text;
                      }});

  CLI::App* get = app.add_subcommand("get", "Print an entry's exact text, secrets included, with no line feed added");
  idArgument(get, p.id);
  get->add_flag("-n,--newline", p.newline, "End the text with a line feed");
  commands.push_back({get, [&p](Invocation& inv) {
                        inv.request = Request{"get", Json{{"id", p.id}}};
                        inv.output = Output::Text;
                      }});

  CLI::App* add = app.add_subcommand("add", "Add a text to the history as if it had been copied; prints its id");
  add->add_option("TEXT", p.text, "The text; none or - reads it from stdin");
  commands.push_back({add, [&p](Invocation& inv) {
                        // An explicit empty argument also reads stdin. The empty text sent here is
                        // overwritten by RunInvocation with what stdin held.
                        inv.readStdin = p.text.empty() || p.text == "-";
                        inv.request = Request{"add", Json{{"text", inv.readStdin ? std::string() : p.text}}};
                        inv.output = Output::Added;
                      }});

  // extra is copied into each fill, so per-command arguments such as pinned travel with the id.
  const auto byId = [&](const char* name, const char* help, Json extra) {
    CLI::App* command = app.add_subcommand(name, help);
    idArgument(command, p.id);
    commands.push_back({command, [&p, name, extra](Invocation& inv) {
                          Json args = extra;
                          args["id"] = p.id;
                          // Compared as string_view, since comparing the char pointer would only
                          // test addresses. unpin is sent as pin with pinned false.
                          inv.request = Request{name == std::string_view("unpin") ? "pin" : name, std::move(args)};
                        }});
  };
  byId("copy", "Put an entry on the clipboard", Json::object());
  byId("paste", "Paste an entry into the focused application, as Enter in the panel does", Json::object());
  byId("pin", "Pin an entry", Json{{"pinned", true}});
  byId("unpin", "Unpin an entry", Json{{"pinned", false}});

  CLI::App* remove = app.add_subcommand("delete", "Delete entries");
  remove->add_option("ID", p.ids, "The entries' ids")->required()->check(CLI::PositiveNumber);
  // Every id in the list must be positive; duplicates are passed on as given.
  commands.push_back({remove, [&p](Invocation& inv) { inv.request = Request{"delete", Json{{"ids", p.ids}}}; }});

  CLI::App* clear = app.add_subcommand("clear", "Delete the whole history (asks first unless --yes)");
  clear->add_flag("--keep-pinned", p.keepPinned, "Keep the pinned entries");
  clear->add_flag("-y,--yes", p.yes, "Do not ask");
  commands.push_back({clear, [&p](Invocation& inv) {
                        inv.request = Request{"clear", Json{{"keepPinned", p.keepPinned}}};
                        // --yes marks the invocation as confirmed, which lets RunInvocation skip
                        // the question on err.
                        inv.confirmed = p.yes;
                      }});

  CLI::App* exportFile = app.add_subcommand("export", "Write the history to a JSON file");
  exportFile->add_option("FILE", p.file, "The file to write (replaced when it exists)")->required();
  commands.push_back(
      {exportFile, [&p](Invocation& inv) { inv.request = Request{"export", Json{{"file", absolutePath(p.file)}}}; }});

  CLI::App* importFile = app.add_subcommand("import", "Add the entries of a JSON file written by export");
  importFile->add_option("FILE", p.file, "The file to read")->required();
  addJsonFlag(importFile, p);
  commands.push_back({importFile, [&p](Invocation& inv) {
                        inv.request = Request{"import", Json{{"file", absolutePath(p.file)}}};
                        inv.output = Output::Imported;
                      }});

  CLI::App* queue = app.add_subcommand("queue", "The paste queue");
  // queue alone is a usage error: exactly one action must follow.
  queue->require_subcommand(1, 1);
  for (const char* action : {"on", "off", "clear"}) {
    const std::string help = std::string(action) == "clear" ? "Empty the queue" : std::string("Switch queue mode ") + action;
    // action points to a string literal from the loop's list, so capturing the pointer by value
    // keeps a valid name for the fill.
    commands.push_back({queue->add_subcommand(action, help), [action](Invocation& inv) {
                          inv.request = Request{"queue", Json{{"action", action}}};
                        }});
  }
  CLI::App* queueList = queue->add_subcommand("list", "Print the queued texts, the next one first");
  addJsonFlag(queueList, p);
  addRevealFlag(queueList, p);
  commands.push_back({queueList, [&p](Invocation& inv) {
                        // Only queue list and queue add read Parsed; on, off and clear send their
                        // action alone.
                        inv.request = Request{"queue", Json{{"action", "list"}, {"reveal", p.reveal}}};
                        inv.output = Output::Queue;
                      }});
  CLI::App* queueAdd = queue->add_subcommand("add", "Queue a text (switches queue mode on)");
  queueAdd->add_option("TEXT", p.text, "The text")->required();
  commands.push_back({queueAdd, [&p](Invocation& inv) {
                        inv.request = Request{"queue", Json{{"action", "add"}, {"text", p.text}}};
                      }});

  CLI::App* status = app.add_subcommand("status", "Whether Kelvarine runs, its data directory, version and counts");
  addJsonFlag(status, p);
  commands.push_back({status, [](Invocation& inv) {
                        inv.request = Request{"status"};
                        inv.output = Output::Status;
                      }});

  // Only queue's actions are in commands, not queue itself, so queue gets the footer separately.
  // The top-level app keeps kFooter.
  for (const Command& command : commands) command.app->footer(kCommandFooter);
  queue->footer(kCommandFooter);

  try {
    app.parse(argc, const_cast<char**>(argv));
  } catch (const CLI::ParseError& e) {
    // --help makes CLI11 throw with the Success exit code. app.exit prints the help to out, and
    // the run ends with 0 rather than a usage error.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e, out, err);
      return 0;
    }
    // Every other parse error becomes the usage exit code, with a one-line hint.
    err << "kelvarine: " << e.what() << "\nRun with --help for more information.\n";
    return static_cast<int>(Status::Usage);
  }

  Invocation inv;
  // Made absolute against the client's working directory, like the export and import paths.
  if (!p.dataDir.empty()) inv.dataDir = std::filesystem::absolute(p.dataDir);
  for (const Command& command : commands) {
    // At most one fill runs. With no subcommand, none runs and the request keeps its default.
    if (command.app->parsed()) command.fill(inv);
  }
  // Copied for every command. Both stay false unless the chosen command has the flag and it was
  // given.
  inv.json = p.json;
  inv.newline = p.newline;
  return inv;
}

}  // namespace kv::control
