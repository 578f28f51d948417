/*
 * Keeps "Service.Method" handlers and each service's start and stop callbacks, in first-named
 * order, behind one reader-writer lock. Writers take it exclusively; Call, Methods and the
 * lifecycle runs take it shared and copy what they need, so no handler or callback runs under the
 * lock. Page calls go onto runner tasks, each holding a PendingReply that answers exactly once.
 */
#include "shell/service_registry.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <ranges>
#include <utility>

#include <fmt/format.h>

#include "applog/applog.h"

namespace kv::shell {
namespace {

// Sends the answer once. Dropped unsent (the runner did not start the task),
// it still answers, so the page never waits forever.
class PendingReply {
 public:
  explicit PendingReply(PageCallReply reply) : reply_(std::move(reply)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // Reached with reply_ still set only when the task never ran; the page then gets an error
  // instead of waiting for an answer that never comes.
  ~PendingReply() {
    if (reply_) reply_(Fail("shell is shutting down"));
  }

  // std::exchange clears reply_ before calling it, so the destructor finds it empty and does not
  // answer a second time.
  void Send(Result<Json> result) { std::exchange(reply_, nullptr)(std::move(result)); }

 private:
  PageCallReply reply_;
};

}  // namespace

bool ServiceRegistry::Add(std::string_view service, std::string_view method, Handler handler) {
  std::string name = fmt::format("{}.{}", service, method);
  {
    std::unique_lock lock(mu_);
    if (!methods_.contains(name)) {
      methods_.emplace(std::move(name), std::make_shared<const Handler>(std::move(handler)));
      return true;
    }
  }
  // name still holds its text here: it is moved only on the path that returns true.
  applog::Log("shell: method {} bound twice; keeping the first", name);
  return false;
}

Result<Json> ServiceRegistry::Call(std::string_view method, const Json& args) const {
  // Copying the shared_ptr lets the handler run after the shared lock is released, so a slow
  // method never holds back Add.
  std::shared_ptr<const Handler> handler;
  {
    std::shared_lock lock(mu_);
    if (const auto it = methods_.find(method); it != methods_.end()) handler = it->second;
  }
  if (!handler) return Fail(fmt::format("unknown method \"{}\"", method));
  try {
    return (*handler)(args);
  } catch (const std::exception& e) {
    // A conversion that threw; services themselves do not throw.
    return Fail(fmt::format("{}: {}", method, binding::CleanMessage(e)));
  }
}

std::vector<std::string> ServiceRegistry::Methods() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> names;
  names.reserve(methods_.size());
  for (const auto& [name, handler] : methods_) names.push_back(name);
  return names;
}

Result<> ServiceRegistry::StartServices() {
  std::vector<ServiceEntry> services;
  {
    std::shared_lock lock(mu_);
    // A copy, so startup callbacks run unlocked and may name services or bind methods without
    // deadlocking on mu_.
    services = services_;
  }
  for (const ServiceEntry& service : services) {
    if (!service.startup) continue;
    if (auto started = service.startup(); !started) return Wrap(service.name, started.error());
  }
  return {};
}

void ServiceRegistry::ShutdownServices() {
  std::vector<ServiceEntry> services;
  {
    std::shared_lock lock(mu_);
    services = services_;
  }
  for (const ServiceEntry& service : services | std::views::reverse) {
    if (!service.shutdown) continue;
    if (auto stopped = service.shutdown(); !stopped) {
      applog::Log("shell: {} shutdown failed: {}", service.name, stopped.error().message);
    }
  }
}

PageCallHandler ServiceRegistry::PageCallHandlerOn(TaskRunner& runner) const {
  return [this, &runner](std::string method, Json args, PageCallReply reply) {
    // Held by shared_ptr because std::function needs a copyable callable; the last copy to go
    // answers if Send never ran.
    auto pending = std::make_shared<PendingReply>(std::move(reply));
    runner.Start([this, method = std::move(method), args = std::move(args), pending](std::stop_token) {
      pending->Send(Call(method, args));
    });
  };
}

void ServiceRegistry::addService(const std::string& name) {
  std::unique_lock lock(mu_);
  const bool known = std::ranges::any_of(services_, [&](const ServiceEntry& s) { return s.name == name; });
  if (!known) services_.push_back({.name = name, .startup = {}, .shutdown = {}});
}

void ServiceRegistry::setLifecycle(const std::string& name, Lifecycle ServiceEntry::*slot, Lifecycle fn) {
  std::unique_lock lock(mu_);
  for (ServiceEntry& service : services_) {
    if (service.name == name) service.*slot = std::move(fn);
  }
}

}  // namespace kv::shell
