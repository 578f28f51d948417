#pragma once
// Drops connections whose request does not arrive in full in time. The HTTP
// library bounds each read, not a whole request: a client that sends a byte
// every few seconds would hold a worker for good, and enough of them would
// hold every worker. The server's connections are found among the process's
// sockets by its port (the library does not hand them out); a connection's
// clock starts when it is first seen and again after each answer, and stops
// while its request, read in full, is served.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kv::devserver {

class RequestDeadlines {
 public:
  explicit RequestDeadlines(std::chrono::milliseconds limit) : limit_(limit) {}
  ~RequestDeadlines() { Stop(); }
  RequestDeadlines(const RequestDeadlines&) = delete;
  RequestDeadlines& operator=(const RequestDeadlines&) = delete;

  // Watches the connections to this local port.
  void Start(int port);
  void Stop();

  // The request from this peer port is read: it is being served.
  void Arrived(int peerPort);
  // Its answer is written: the next request must arrive in full in time.
  void Answered(int peerPort);

 private:
  struct Connection {
    std::chrono::steady_clock::time_point since;
    bool serving = false;
  };
  void watch(std::stop_token stop, int port);
  void sweep(int port);

  const std::chrono::milliseconds limit_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  std::map<int, Connection> connections_;  // by peer port
  std::jthread thread_;                    // last: stopped before the rest goes
};

}  // namespace kv::devserver
