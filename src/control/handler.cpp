/*
 * Carries out control requests inside the running program. HandleLine decodes one line, answers a
 * rejected one with status Refused, and otherwise passes it to Handle and encodes the reply back
 * into one line. Handle builds a table from command name to lambda on each call; every lambda
 * checks its arguments with argument<T>, reaches the store and queue through the coordinator, acts
 * through the clip and queue services and turns their errors into replies with FailureOf. Pin and
 * delete emit clip-updated events when something changed.
 */
#include "control/handler.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "control/entries.h"
#include "coordinator/coordinator.h"
#include "queue/queue.h"
#include "services/clip_service.h"
#include "services/queue_service.h"
#include "shell/app_events.h"
#include "shell/service_codecs.h"
#include "store/store.h"

namespace kv::control {
namespace {

using shell::Json;

// Arguments of the wrong type end as a refusal, never as an exception.
template <typename T>
Result<T> argument(const Json& args, const char* name) {
  // A missing key is refused with the argument's name.
  const auto found = args.find(name);
  if (found == args.end()) return Fail(fmt::format("missing argument \"{}\"", name));
  try {
    // get<T> throws on a mismatch, for example "id":"42" read as int64_t, and that becomes the
    // wrong-type refusal below.
    return found->get<T>();
  } catch (const Json::exception&) {
    return Fail(fmt::format("argument \"{}\" has the wrong type", name));
  }
}

// A successful Result<Json> becomes its value; a successful Result<> below becomes a null result.
Reply fromResult(const Result<Json>& result) { return result ? Success(*result) : FailureOf(result.error()); }

Reply fromResult(const Result<>& result) { return result ? Success() : FailureOf(result.error()); }

}  // namespace

CommandHandler::CommandHandler(HandlerDeps deps) : d_(std::move(deps)) {}

std::string CommandHandler::HandleLine(std::string_view line) {
  auto request = DecodeRequest(line);
  // Even an undecodable line gets a reply line, so the client always has an answer to read.
  if (!request) return EncodeReply(Failure(Status::Refused, request.error().message));
  return EncodeReply(Handle(*request));
}

Reply CommandHandler::Handle(const Request& request) {
  using Action = std::function<Reply(const Json&)>;
  coordinator::Coordinator& coord = d_.coordinator;
  // The store pointer is null when the database could not be opened; commands that need it fail
  // with "store not ready" through FailureOf.
  const auto currentStore = [&coord]() -> Result<store::Store*> {
    store::Store* s = coord.GetStore();
    if (s == nullptr) return Fail(std::string("store not ready"));
    return s;
  };
  // The entry must exist: the store's updates succeed on a missing id.
  const auto withEntry = [&](const Json& args, auto act) -> Reply {
    auto id = argument<int64_t>(args, "id");
    if (!id) return Failure(Status::Refused, id.error().message);
    auto s = currentStore();
    if (!s) return FailureOf(s.error());
    if (auto entry = GetEntry(**s, *id); !entry) return FailureOf(entry.error());
    return act(*id);
  };

  // The table is rebuilt on every call, and its lambdas capture this call's locals by reference,
  // so it must not outlive Handle.
  const std::map<std::string_view, Action> actions{
      {"reopen", [&](const Json&) { d_.reopen(); return Success(); }},
      {"toggle", [&](const Json&) { coord.ToggleWindow(); return Success(); }},
      {"show", [&](const Json&) { coord.ShowWindow(); return Success(); }},
      {"settings", [&](const Json&) { coord.ShowSettings(); return Success(); }},
      {"quit", [&](const Json&) { d_.quit(); return Success(); }},
      {"status",
       [&](const Json&) {
         // Always reports running, since this code only runs inside the program; the queue part
         // combines the service's enabled flag with the coordinator's queue length.
         Json status = StatusJson(true, d_.dataDir, coord.GetStore());
         status["queue"] = Json{{"enabled", d_.queue.IsEnabled()}, {"length", coord.GetQueue().Len()}};
         return Success(std::move(status));
       }},
      {"list",
       [&](const Json& args) {
         auto s = currentStore();
         return s ? fromResult(ListEntries(**s, args)) : FailureOf(s.error());
       }},
      {"get", [&](const Json& args) {
         auto id = argument<int64_t>(args, "id");
         if (!id) return Failure(Status::Refused, id.error().message);
         auto s = currentStore();
         return s ? fromResult(GetEntry(**s, *id)) : FailureOf(s.error());
       }},
      {"add",
       [&](const Json& args) {
         auto text = argument<std::string>(args, "text");
         if (!text) return Failure(Status::Refused, text.error().message);
         auto added = d_.clips.AddText(*text);
         if (!added) return FailureOf(added.error());
         // The service succeeds without an entry when it declines the text; that is reported as a
         // refusal, not as an error.
         if (!*added) {
           return Failure(Status::Refused,
                          "not added: the text is empty, over the size limit, or a secret while secrets are not kept");
         }
         // The reply masks a secret's text, as list does without reveal.
         return Success(EntryJson(**added, /*reveal=*/false));
       }},
      {"copy", [&](const Json& args) { return withEntry(args, [&](int64_t id) { return fromResult(d_.clips.CopyToClipboard(id)); }); }},
      {"paste", [&](const Json& args) { return withEntry(args, [&](int64_t id) { return fromResult(d_.clips.PasteToFocus(id)); }); }},
      {"pin",
       [&](const Json& args) {
         // "pinned" is checked before the entry, so a request lacking it is refused even for an
         // unknown id.
         auto pinned = argument<bool>(args, "pinned");
         if (!pinned) return Failure(Status::Refused, pinned.error().message);
         return withEntry(args, [&](int64_t id) {
           auto done = d_.clips.Pin(id, *pinned);
           // The event goes out only when the pin succeeded.
           if (done) coord.Emit(shell::events::kClipUpdated, id);
           return fromResult(done);
         });
       }},
      {"delete",
       [&](const Json& args) {
         // Each id is checked and deleted on its own: unknown ids are collected, and any other
         // failure returns at once, leaving earlier deletions done.
         auto ids = argument<std::vector<int64_t>>(args, "ids");
         if (!ids) return Failure(Status::Refused, ids.error().message);
         std::vector<int64_t> missing;
         for (const int64_t id : *ids) {
           const Reply deleted = withEntry(Json{{"id", id}}, [&](int64_t found) { return fromResult(d_.clips.Delete(found)); });
           if (deleted.status == Status::NotFound) {
             missing.push_back(id);
           } else if (deleted.status != Status::Ok) {
             return deleted;
           }
         }
         // One event for the whole batch, only if something was deleted. For ids [5, 5] the first
         // deletes entry 5 and the second finds it gone: one event, then NotFound "no entry with
         // id 5".
         if (missing.size() < ids->size()) coord.Emit(shell::events::kClipUpdated, int64_t{0});
         if (!missing.empty()) return Failure(Status::NotFound, fmt::format("no entry with id {}", fmt::join(missing, ", ")));
         return Success();
       }},
      {"clear",
       [&](const Json& args) { return fromResult(d_.clips.ClearAllHistoryConfirmed(!args.value("keepPinned", false))); }},
      {"export",
       [&](const Json& args) {
         auto file = argument<std::string>(args, "file");
         if (!file) return Failure(Status::Refused, file.error().message);
         // The export always covers the whole history, pinned or not.
         return fromResult(d_.clips.ExportHistoryToFile(*file, /*pinnedOnly=*/false));
       }},
      {"import",
       [&](const Json& args) {
         auto file = argument<std::string>(args, "file");
         if (!file) return Failure(Status::Refused, file.error().message);
         auto imported = d_.clips.ImportHistoryFromPath(*file);
         // The result is the service's import count as JSON.
         return imported ? Success(Json(*imported)) : FailureOf(imported.error());
       }},
      {"queue", [&](const Json& args) {
         auto action = argument<std::string>(args, "action");
         if (!action) return Failure(Status::Refused, action.error().message);
         if (*action == "on" || *action == "off") {
           d_.queue.Enable(*action == "on");
           return Success();
         }
         if (*action == "clear") {
           d_.queue.ClearQueue();
           return Success();
         }
         if (*action == "list") {
           Json items = Json::array();
           // With reveal the items are built straight from the coordinator's queue; without it the
           // service's own listing is returned as it comes.
           if (args.value("reveal", false)) {
             for (const queue::Item& item : coord.GetQueue().List()) {
               items.push_back(services::QueueItemDTO{.ID = item.ID, .Content = item.Content, .Index = item.Index});
             }
           } else {
             items = d_.queue.ListQueue();
           }
           return Success(std::move(items));
         }
         if (*action == "add") {
           auto text = argument<std::string>(args, "text");
           if (!text) return Failure(Status::Refused, text.error().message);
           return fromResult(d_.queue.AddText(*text));
         }
         // Any other action is refused without touching the queue.
         return Failure(Status::Refused, fmt::format("unknown queue action: {}", *action));
       }},
  };

  const auto action = actions.find(request.command);
  // An unknown command is refused before any argument is read.
  if (action == actions.end()) return Failure(Status::Refused, fmt::format("unknown command: {}", request.command));
  return action->second(request.args);
}

}  // namespace kv::control
