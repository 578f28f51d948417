#include "devserver/server.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "app/app.h"
#include "assets/assets.h"
#include "devserver/admission.h"
#include "devserver/compressed_assets.h"
#include "devserver/control.h"
#include "devserver/desk.h"
#include "devserver/event_stream.h"
#include "devserver/page_calls.h"
#include "devserver/request_deadline.h"
#include "shell/json.h"
#include "shell/page_bridge.h"
#include "shell/service_registry.h"

namespace kv::devserver {
namespace {

using shell::Json;
using namespace std::chrono_literals;

constexpr auto kKeepAliveEvery = 15s;
constexpr std::string_view kKeepAliveFrame = ": keep-alive\n\n";
constexpr std::string_view kConnectedFrame = ": connected\n\n";
constexpr std::string_view kTokenMeta = "kelvarine-token";
// Each connection holds a worker while it is read: enough for every event
// stream (each holds one), calls blocked in dialogs, the control requests
// that answer them and a few dozen clients that stall mid-request.
constexpr size_t kWorkers = 128;
// A client that stops sending for this long is dropped.
constexpr auto kReadTimeout = 5s;
// A kept-alive connection may idle this long before its next request.
constexpr auto kKeepAliveTimeout = 3s;
// A request's head and body must arrive within this, counted from the
// connection's start or its previous answer.
constexpr auto kRequestDeadline = 8s;

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, std::string_view message) {
  sendJson(res, status, Json{{"error", message}});
}

// Answers with the error and ends the connection, so that the server never
// reads the refused request's body as the next request. The server closes a
// connection whose answer's provider reports failure; this one does so only
// after it has written the whole answer.
void refuse(httplib::Response& res, const Refusal& refusal) {
  auto body = std::make_shared<const std::string>(Json{{"error", refusal.message}}.dump());
  res.status = refusal.status;
  res.set_header("Connection", "close");
  res.set_content_provider(body->size(), "application/json; charset=utf-8",
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             sink.write(body->data() + offset, length);
                             return false;
                           });
}

// The body, as long as it stays within the route's cap: a body sent in
// chunks declares no length that admission could check.
std::optional<std::string> readCapped(const httplib::Request& req, const httplib::ContentReader& reader) {
  const size_t cap = BodyCap(req.method, req.path);
  std::string body;
  const bool within = reader([&](const char* data, size_t length) {
    if (length > cap - body.size()) return false;
    body.append(data, length);
    return true;
  });
  if (!within) return std::nullopt;
  return body;
}

const Refusal kTooLarge{413, "request body too large"};

// The page learns its token from this tag when its URL has none.
std::string withTokenMeta(std::string html, std::string_view token) {
  const size_t head = html.find("<head>");
  if (head == std::string::npos) return html;
  html.insert(head + 6, fmt::format("\n    <meta name=\"{}\" content=\"{}\" />", kTokenMeta, token));
  return html;
}

}  // namespace

Server::Server(std::string token, Desk& desk, app::App& app, EventStream& events, Control& control)
    : token_(std::move(token)),
      app_(app),
      events_(events),
      control_(control),
      http_(std::make_unique<httplib::Server>()),
      pageCalls_(std::make_unique<PageCalls>(desk)),
      compressed_(std::make_unique<CompressedAssets>()),
      deadlines_(std::make_unique<RequestDeadlines>(kRequestDeadline)) {
  http_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  http_->set_read_timeout(kReadTimeout);
  http_->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kKeepAliveTimeout).count());
  // Called once an answer is written.
  http_->set_logger([this](const httplib::Request& req, const httplib::Response&) { deadlines_->Answered(req.remote_port); });
  http_->set_payload_max_length(LargestBodyCap());
  // Small answers on a kept-alive connection would otherwise wait for the
  // client's delayed acknowledgement.
  http_->set_tcp_nodelay(true);
  routes();
}

Server::~Server() { Stop(); }

Result<int> Server::Bind(int port) {
  if (port == 0) {
    const int bound = http_->bind_to_any_port("127.0.0.1");
    if (bound <= 0) return Fail(std::string("devserver: no free port on 127.0.0.1"));
    port_ = bound;
  } else {
    if (!http_->bind_to_port("127.0.0.1", port)) return Fail(fmt::format("devserver: cannot bind 127.0.0.1:{}", port));
    port_ = port;
  }
  return port_;
}

void Server::Listen() {
  {
    std::lock_guard lock(listenMu_);
    if (stopped_ || port_ == 0) return;
    listening_ = true;
  }
  deadlines_->Start(port_);
  http_->listen_after_bind();
  std::lock_guard lock(listenMu_);
  listening_ = false;
}

void Server::Stop() {
  std::unique_lock lock(listenMu_);
  stopped_ = true;
  // A Listen that has begun but not yet got the server running would miss
  // the stop and serve for ever: wait the few instructions until it runs.
  while (listening_ && !http_->is_running()) {
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
  if (listening_) http_->stop();
  lock.unlock();
  deadlines_->Stop();
}

void Server::routes() {
  // Host, token and body size are checked before the body is read; a refused
  // request's connection is closed rather than drained.
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<Refusal> refusal = Admit(req, token_, port_);
    if (!refusal) {
      // A body is read by its route, still against the deadline.
      if (BodyCap(req.method, req.path) == 0) deadlines_->Arrived(req.remote_port);
      return httplib::Server::HandlerResponse::Unhandled;
    }
    refuse(res, *refusal);
    return httplib::Server::HandlerResponse::Handled;
  });

  http_->Post("/api/call", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    const std::optional<std::string> text = readCapped(req, reader);
    if (!text) return refuse(res, kTooLarge);
    deadlines_->Arrived(req.remote_port);
    const Json body = Json::parse(*text, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("service") || !body["service"].is_string() ||
        !body.contains("method") || !body["method"].is_string()) {
      return sendError(res, 400, "malformed call: expected {\"service\", \"method\", \"args\"}");
    }
    const Json args = body.contains("args") && !body["args"].is_null() ? body["args"] : Json::array();
    if (!args.is_array()) return sendError(res, 400, "malformed call: \"args\" must be an array");
    const std::string service = body["service"].get<std::string>();
    const std::string method = body["method"].get<std::string>();

    if (!shell::PageBridge::AnswersItself(service)) {
      const std::string name = service + "." + method;
      const std::vector<std::string> known = app_.Services().Methods();
      if (!std::ranges::binary_search(known, name)) {
        return sendError(res, 404, fmt::format("unknown method \"{}\"", name));
      }
    }
    const Result<Json> result = pageCalls_->Call(service, method, args);
    if (result) return sendJson(res, 200, Json{{"result", *result}});
    sendJson(res, 200, Json{{"error", result.error().message}});
  });

  http_->Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    auto subscriber = events_.Subscribe();
    if (!subscriber) return sendError(res, 503, "too many event streams");
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [subscriber](size_t offset, httplib::DataSink& sink) {
          // The first frame tells the client that it is subscribed.
          if (offset == 0) return sink.write(kConnectedFrame.data(), kConnectedFrame.size());
          const std::optional<std::string> frames = subscriber->Next(kKeepAliveEvery);
          if (!frames) {
            sink.done();
            return true;
          }
          const std::string_view text = frames->empty() ? kKeepAliveFrame : std::string_view(*frames);
          return sink.write(text.data(), text.size());
        },
        [this, subscriber](bool) { events_.Unsubscribe(subscriber); });
  });

  http_->Get("/control/state", [this](const httplib::Request&, httplib::Response& res) {
    sendJson(res, 200, control_.State());
  });

  http_->Post(R"(/control/([A-Za-z]+))", [this](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
    const std::optional<std::string> text = readCapped(req, reader);
    if (!text) return refuse(res, kTooLarge);
    deadlines_->Arrived(req.remote_port);
    const std::string action = req.matches[1];
    if (!control_.Knows(action)) return sendError(res, 404, fmt::format("unknown control action \"{}\"", action));
    const Json args = text->empty() ? Json::object() : Json::parse(*text, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return sendError(res, 400, "the body must be a JSON object");
    auto result = control_.Act(action, args);
    if (!result) return sendError(res, 400, result.error().message);
    sendJson(res, 200, Json{{"result", *result}});
  });

  // The embedded front end; the page gets the token as a meta tag and a cookie.
  // Every asset goes out with its length and as it is (or compressed once
  // ahead), so the server never compresses it per request.
  http_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const assets::Asset* asset = assets::FindAsset(req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    if (asset->path == "/index.html") {
      res.set_header("Set-Cookie", fmt::format("{}{}={}; Path=/; HttpOnly; SameSite=Strict", kCookiePrefix, port_,
                                               token_));
      res.set_content(withTokenMeta(std::string(asset->data), token_), std::string(asset->mime));
      return;
    }
    std::string_view body = asset->data;
    res.set_header("Vary", "Accept-Encoding");
    if (const std::string* brotli = AcceptsBrotli(req.get_header_value("Accept-Encoding"))
                                        ? compressed_->Brotli(*asset)
                                        : nullptr) {
      res.set_header("Content-Encoding", "br");
      body = *brotli;
    }
    res.set_content_provider(body.size(), std::string(asset->mime),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body.data() + offset, length);
                             });
  });
}

}  // namespace kv::devserver
