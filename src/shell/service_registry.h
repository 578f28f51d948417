#pragma once
// The services' methods as the pages call them: "Service.Method" with the
// arguments as a JSON array and a JSON result. A method's error reaches the
// page as its message text, unchanged; an unknown name or arguments of the
// wrong number or type fail with a text naming the method.
//
//   registry.Service("ClipService", clips)
//       .Method("ListHistory", &ClipService::ListHistory)
//       .Method("Pin", &ClipService::Pin);
//   registry.Call("ClipService.Pin", Json::array({42, true}));
//
// Services start in the order they were first named and shut down in reverse.
// Thread-safe: pages' calls run on worker tasks, possibly at the same time.

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/task_runner.h"
#include "shell/binding.h"
#include "shell/json.h"
#include "shell/shell_port.h"

namespace kv::shell {

class ServiceRegistry {
 public:
  using Handler = std::function<Result<Json>(const Json& args)>;
  using Lifecycle = std::function<Result<>()>;

  template <typename Svc>
  class Binder;

  // Names a service (once: a second call only returns a binder) and binds its
  // methods. The service must outlive the registry.
  template <typename Svc>
  Binder<Svc> Service(std::string name, Svc& service);

  // Registers a raw handler under "<service>.<method>". A name bound twice
  // keeps its first handler (and logs); false then.
  bool Add(std::string_view service, std::string_view method, Handler handler);

  Result<Json> Call(std::string_view method, const Json& args) const;
  // Every bound "Service.Method", sorted.
  std::vector<std::string> Methods() const;

  // Runs the start-up operations in order; the first failure stops there and
  // is returned as "<Service>: <error>".
  Result<> StartServices();
  // Runs the shut-down operations in reverse order; failures are logged.
  void ShutdownServices();

  // Answers page calls on tasks of the runner, so the UI thread never waits
  // for a service. A call the runner no longer starts (shut down) is answered
  // with an error. The registry must outlive the handler.
  PageCallHandler PageCallHandlerOn(TaskRunner& runner) const;

 private:
  struct ServiceEntry {
    std::string name;
    Lifecycle startup;
    Lifecycle shutdown;
  };

  void addService(const std::string& name);
  void setLifecycle(const std::string& name, Lifecycle ServiceEntry::*slot, Lifecycle fn);

  mutable std::shared_mutex mu_;
  std::map<std::string, std::shared_ptr<const Handler>, std::less<>> methods_;
  std::vector<ServiceEntry> services_;
};

template <typename Svc>
class ServiceRegistry::Binder {
 public:
  Binder(ServiceRegistry& registry, std::string name, Svc& service)
      : registry_(registry), name_(std::move(name)), service_(service) {}

  // Binds a member function of the service; its parameters are read from the
  // JSON arguments and its result (T, Result<T>, Result<void>, void, with
  // std::optional as null) is written back through the nlohmann conversions.
  template <typename Fn>
  Binder& Method(std::string_view method, Fn fn) {
    registry_.Add(name_, method, binding::BindMember(name_ + "." + std::string(method), service_, fn));
    return *this;
  }

  Binder& OnStartup(Lifecycle fn) {
    registry_.setLifecycle(name_, &ServiceEntry::startup, std::move(fn));
    return *this;
  }

  Binder& OnShutdown(Lifecycle fn) {
    registry_.setLifecycle(name_, &ServiceEntry::shutdown, std::move(fn));
    return *this;
  }

 private:
  ServiceRegistry& registry_;
  std::string name_;
  Svc& service_;
};

template <typename Svc>
ServiceRegistry::Binder<Svc> ServiceRegistry::Service(std::string name, Svc& service) {
  addService(name);
  return Binder<Svc>(*this, std::move(name), service);
}

}  // namespace kv::shell
