#pragma once
// One running program per user and data directory. The first start holds a
// lock file in the data directory and listens on a socket beside it; a later
// start finds the lock taken, asks the running program to re-open (show its
// settings) through the socket and ends.

#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.h"

typedef struct _GSocketService GSocketService;

namespace kv::platform::gtk {

class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Requests from later starts reach onReopen on the GLib main loop; until
  // then they wait in the socket's queue.
  void OnReopen(std::function<void()> onReopen);

 private:
  friend Result<std::unique_ptr<InstanceLock>> ClaimInstance(const std::filesystem::path& dataDir);
  InstanceLock(int lockFd, std::filesystem::path socketPath, GSocketService* service);

  int lockFd_;
  std::filesystem::path socketPath_;
  GSocketService* service_;
  std::function<void()> onReopen_;
};

// This process's claim on the data directory; nullptr when another process
// holds it and was asked to re-open.
Result<std::unique_ptr<InstanceLock>> ClaimInstance(const std::filesystem::path& dataDir);

}  // namespace kv::platform::gtk
