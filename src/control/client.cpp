/*
 * Carries out one parsed command on the client side. RunInvocation fills in a text read from
 * stdin, asks before a clear, then encodes and size-checks the request and sends it through the
 * ClientIO callback. A reply from the running program is decoded. When nothing runs, only
 * read-only requests are answered, from the database opened read-only through the same query
 * helpers. A non-Ok status is written to err and becomes the exit code. A success goes to print,
 * which writes either tab-separated lines or one-line JSON, depending on the invocation's output
 * kind.
 */
#include "control/client.h"

#include <functional>
#include <istream>
#include <iterator>
#include <ostream>

#include <fmt/format.h>

#include "control/entries.h"
#include "services/snippet.h"
#include "store/store.h"

namespace kv::control {
namespace {

using shell::Json;

// Characters of an entry's one-line preview.
constexpr size_t kPreviewChars = 80;

// Every error path ends here. The message goes to err behind the program's name, and the status's
// numeric value becomes the process exit code.
int fail(std::ostream& err, Status status, std::string_view message) {
  err << "kelvarine: " << message << '\n';
  return static_cast<int>(status);
}

// Indent -1 keeps the JSON on one line. The replace handler writes invalid UTF-8 as U+FFFD instead
// of throwing, so a stored text with bad bytes still prints.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// One line: the text's line breaks and tabs become spaces.
std::string preview(std::string_view text, std::string_view query) {
  std::string line = services::listSnippet(text, query, kPreviewChars);
  // Without this, a multi-line text would break the one-entry-per-line, tab-separated output that
  // scripts split on.
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return line;
}

std::string marks(const Json& entry) {
  std::string m;
  if (entry.value("pinned", false)) m += 'P';
  if (entry.value("secret", false)) m += 'S';
  // Yields P, S, PS or "-", so the MARKS column is never empty and every line keeps the same
  // number of tabs.
  return m.empty() ? "-" : m;
}

void printEntries(const Invocation& inv, const Json& entries, std::ostream& out) {
  if (inv.json) {
    out << dump(entries) << '\n';
    return;
  }
  for (const Json& entry : entries) {
    out << entry.value("id", int64_t{0}) << '\t' << marks(entry) << '\t'
        << preview(entry.value("text", std::string()), inv.query) << '\n';
  }
}

void printStatus(const Invocation& inv, const Json& status, std::ostream& out) {
  if (inv.json) {
    out << dump(status) << '\n';
    return;
  }
  out << "running: " << (status.value("running", false) ? "yes" : "no") << '\n'
      << "data directory: " << status.value("dataDir", std::string()) << '\n'
      << "version: " << status.value("version", std::string()) << '\n'
      << "session: " << status.value("session", std::string()) << '\n';
  // The counts are printed only when the reply carries them.
  if (status.contains("entries")) {
    out << "entries: " << status.value("entries", int64_t{0}) << '\n'
        << "pinned: " << status.value("pinned", int64_t{0}) << '\n';
  }
  if (const auto queue = status.find("queue"); queue != status.end()) {
    out << "queue: " << (queue->value("enabled", false) ? "on" : "off") << ", " << queue->value("length", 0)
        << " queued\n";
  }
}

int print(const Invocation& inv, const Json& result, std::ostream& out) {
  switch (inv.output) {
    case Output::Nothing:
      break;
    case Output::Entries:
      printEntries(inv, result, out);
      break;
    case Output::Text:
      out << result.value("text", std::string());
      if (inv.newline) out << '\n';
      break;
    case Output::Added:
      out << result.value("id", int64_t{0}) << '\n';
      break;
    case Output::Status:
      printStatus(inv, result, out);
      break;
    case Output::Queue:
      if (inv.json) {
        out << dump(result) << '\n';
      } else {
        for (const Json& item : result) {
          out << item.value("index", 0) << '\t' << preview(item.value("content", std::string()), "") << '\n';
        }
      }
      break;
    case Output::Imported:
      if (inv.json) {
        out << dump(result) << '\n';
      } else {
        out << fmt::format("imported {}, skipped {}, dropped by the history limit {}\n", result.value("imported", 0),
                           result.value("skipped", 0), result.value("dropped", 0));
      }
      break;
  }
  // Flushing first makes a failed write, such as to a closed pipe, show in the stream state. It
  // then becomes the Refused exit code instead of a silent 0.
  out.flush();
  return out ? 0 : static_cast<int>(Status::Refused);
}

// The read-only commands without the program, on the same queries.
Reply answerFromDatabase(const Request& request, const std::filesystem::path& dataDir) {
  auto store = store::Store::OpenReadOnly(dataDir);
  // status is answered even when the database cannot be opened, by passing a null store. list and
  // get need the store. A search arrives here as list with a query.
  if (request.command == "status") return Success(StatusJson(false, dataDir, store ? store->get() : nullptr));
  if (!store) return Failure(Status::Refused, "cannot read the history: " + store.error().message);
  auto answer = request.command == "list" ? ListEntries(**store, request.args)
                                          : GetEntry(**store, request.args.value("id", int64_t{0}));
  return answer ? Success(std::move(*answer)) : FailureOf(answer.error());
}

// The text of `add -`, read up to the request bound.
Result<std::string> readInput(std::istream& in) {
  std::string text;
  char buffer[64 * 1024];
  // read fails on a short final chunk but still sets gcount, so the second test appends that
  // chunk; the loop ends when a read gets zero bytes. Example: 150 KiB of input gives chunks of
  // 64, 64 and 22 KiB, then stops.
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Checked after each chunk, so at most one chunk past the bound is held before giving up.
    if (text.size() > kMaxRequestBytes) return Fail(fmt::format("the text is over {} bytes", kMaxRequestBytes));
  }
  return text;
}

bool confirmClear(const Invocation& inv, ClientIO& io) {
  // The prompt goes to err, keeping stdout for the command's output, and is flushed so it appears
  // before getline blocks.
  io.err << (inv.request->args.value("keepPinned", false) ? "Delete every entry that is not pinned? [y/N] "
                                                           : "Delete every entry of the history, pinned ones too? [y/N] ")
         << std::flush;
  std::string answer;
  std::getline(io.in, answer);
  // Only y, Y and yes confirm. An empty line, end of input or anything else declines.
  return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

int RunInvocation(Invocation inv, const std::filesystem::path& dataDir, ClientIO io) {
  Request& request = *inv.request;
  if (inv.readStdin) {
    auto text = readInput(io.in);
    if (!text) return fail(io.err, Status::Refused, text.error().message);
    request.args["text"] = std::move(*text);
  }
  // The question is asked before the program is reached, so a clear while nothing runs still asks
  // and then fails as not running.
  if (request.command == "clear" && !inv.confirmed && !confirmClear(inv, io)) {
    return fail(io.err, Status::Refused, "not cleared");
  }

  const std::string line = EncodeRequest(request);
  // Checked again on the encoded line, because JSON escaping can push a text that readInput
  // accepted over the bound.
  if (line.size() > kMaxRequestBytes) {
    return fail(io.err, Status::Refused, fmt::format("the request is over {} bytes", kMaxRequestBytes));
  }
  const Exchange exchange = io.send(line);
  Reply reply;
  switch (exchange.reach) {
    case Reach::Answered: {
      auto decoded = DecodeReply(exchange.text);
      if (!decoded) return fail(io.err, Status::Refused, "the running Kelvarine answered: " + decoded.error().message);
      reply = std::move(*decoded);
      break;
    }
    case Reach::NotRunning:
      // Only list, get and status may fall back to the database; anything else needs the running
      // program.
      if (!ReadsOnly(request)) return fail(io.err, Status::NotRunning, "Kelvarine is not running");
      reply = answerFromDatabase(request, dataDir);
      break;
    case Reach::Refused:
    case Reach::Broken:
      // Here the exchange text holds what went wrong rather than a reply.
      return fail(io.err, Status::Refused, exchange.text);
  }
  if (reply.status != Status::Ok) return fail(io.err, reply.status, reply.error);
  return print(inv, reply.result, io.out);
}

}  // namespace kv::control
