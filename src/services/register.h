#pragma once
// Binds the services' public methods under the names the front end calls
// ("ClipService.ListHistory", "QueueService.Enable", ...).

namespace kv::shell {
class ServiceRegistry;
}

namespace kv::services {

class ClipService;
class QueueService;

// The services must outlive the registry. Registers ClipService before
// QueueService, their start-up order.
void RegisterServices(shell::ServiceRegistry& registry, ClipService& clips, QueueService& queue);

}  // namespace kv::services
