#include "devserver/server.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "app/app.h"
#include "assets/assets.h"
#include "devserver/control.h"
#include "devserver/desk.h"
#include "devserver/event_stream.h"
#include "devserver/token.h"
#include "shell/json.h"
#include "shell/service_registry.h"

namespace kv::devserver {
namespace {

using shell::Json;
using namespace std::chrono_literals;

constexpr auto kKeepAliveEvery = 15s;
constexpr std::string_view kKeepAliveFrame = ": keep-alive\n\n";
constexpr std::string_view kConnectedFrame = ": connected\n\n";
constexpr std::string_view kTokenMeta = "kelvarine-token";
// Enough workers for a few event streams (each holds one), calls blocked in
// dialogs and the control requests that answer them.
constexpr size_t kWorkers = 32;

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, std::string_view message) {
  sendJson(res, status, Json{{"error", message}});
}

// The token of an "Authorization: Bearer T" header.
std::optional<std::string> bearerToken(const httplib::Request& req) {
  static constexpr std::string_view kBearer = "Bearer ";
  const std::string header = req.get_header_value("Authorization");
  if (!std::string_view(header).starts_with(kBearer)) return std::nullopt;
  return header.substr(kBearer.size());
}

// The value of a "Cookie: a=1; b=2" entry.
std::optional<std::string> cookie(const httplib::Request& req, std::string_view name) {
  const std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

// The page learns its token from this tag when its URL has none.
std::string withTokenMeta(std::string html, std::string_view token) {
  const size_t head = html.find("<head>");
  if (head == std::string::npos) return html;
  html.insert(head + 6, fmt::format("\n    <meta name=\"{}\" content=\"{}\" />", kTokenMeta, token));
  return html;
}

// The calls a desktop shell answers itself. A browser tab is no window of
// the program, so the window operations do nothing here.
std::optional<Result<Json>> shellCall(Desk& desk, std::string_view service, std::string_view method,
                                      const Json& args) {
  if (service == "Shell" && method == "Platform") return Json("linux");
  if (service == "Shell" && method == "OpenURL") {
    if (args.size() != 1 || !args[0].is_string()) return Fail(std::string("Shell.OpenURL: expected one URL"));
    if (auto opened = desk.system.OpenURL(args[0].get<std::string>()); !opened) return Fail(opened.error());
    return Json(nullptr);
  }
  if (service == "Window") {
    static constexpr std::string_view kNoOps[] = {"SetBackgroundColour", "Minimise", "ToggleMaximise", "Close"};
    if (method == "IsMaximised") return Json(false);
    if (std::ranges::find(kNoOps, method) != std::end(kNoOps)) return Json(nullptr);
  }
  return std::nullopt;
}

}  // namespace

Server::Server(std::string token, Desk& desk, app::App& app, EventStream& events, Control& control)
    : token_(std::move(token)),
      desk_(desk),
      app_(app),
      events_(events),
      control_(control),
      http_(std::make_unique<httplib::Server>()) {
  http_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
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
  if (port_ != 0) http_->listen_after_bind();
}

void Server::Stop() {
  if (http_->is_running()) http_->stop();
}

void Server::routes() {
  const std::string cookieName = "kelvarine_devserver";

  // The token may come as a bearer header (calls), a query parameter (the
  // page and its event stream) or the cookie set with the page (its assets).
  http_->set_pre_routing_handler([this, cookieName](const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> given[] = {bearerToken(req),
                                                req.has_param("token") ? std::optional(req.get_param_value("token"))
                                                                       : std::nullopt,
                                                cookie(req, cookieName + "_" + std::to_string(port_))};
    for (const auto& token : given) {
      if (token && TokenMatches(token_, *token)) return httplib::Server::HandlerResponse::Unhandled;
    }
    sendError(res, 401, "unauthorized");
    return httplib::Server::HandlerResponse::Handled;
  });

  http_->Post("/api/call", [this](const httplib::Request& req, httplib::Response& res) {
    const Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("service") || !body["service"].is_string() ||
        !body.contains("method") || !body["method"].is_string()) {
      return sendError(res, 400, "malformed call: expected {\"service\", \"method\", \"args\"}");
    }
    const Json args = body.contains("args") && !body["args"].is_null() ? body["args"] : Json::array();
    if (!args.is_array()) return sendError(res, 400, "malformed call: \"args\" must be an array");
    const std::string service = body["service"].get<std::string>();
    const std::string method = body["method"].get<std::string>();

    std::optional<Result<Json>> result = shellCall(desk_, service, method, args);
    if (!result) {
      const std::string name = service + "." + method;
      const std::vector<std::string> known = app_.Services().Methods();
      if (!std::ranges::binary_search(known, name)) {
        return sendError(res, 404, fmt::format("unknown method \"{}\"", name));
      }
      result = desk_.shell.CallFromPage(name, args).get();
    }
    if (*result) return sendJson(res, 200, Json{{"result", **result}});
    sendJson(res, 200, Json{{"error", result->error().message}});
  });

  http_->Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    auto subscriber = events_.Subscribe();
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

  http_->Post(R"(/control/([A-Za-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string action = req.matches[1];
    if (!control_.Knows(action)) return sendError(res, 404, fmt::format("unknown control action \"{}\"", action));
    const Json args = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return sendError(res, 400, "the body must be a JSON object");
    auto result = control_.Act(action, args);
    if (!result) return sendError(res, 400, result.error().message);
    sendJson(res, 200, Json{{"result", *result}});
  });

  // The embedded front end; the page gets the token as a meta tag and a cookie.
  http_->Get(R"(/.*)", [this, cookieName](const httplib::Request& req, httplib::Response& res) {
    const assets::Asset* asset = assets::FindAsset(req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("not found\n", "text/plain; charset=utf-8");
      return;
    }
    std::string content(asset->data);
    if (asset->path == "/index.html") {
      content = withTokenMeta(std::move(content), token_);
      res.set_header("Set-Cookie", fmt::format("{}_{}={}; Path=/; HttpOnly; SameSite=Strict", cookieName, port_,
                                               token_));
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(content), std::string(asset->mime));
  });
}

}  // namespace kv::devserver
