#pragma once
// Fans the event bus out to the pages' Server-Sent Events streams. Each
// stream has its own queue of frames; a stream that falls too far behind (a
// client that stopped reading) is closed, and its page reconnects.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace kv::devserver {

// `data: {"name":...,"data":...}` and the blank line that ends the message.
std::string EventFrame(std::string_view name, const shell::Json& payload);

class EventStream {
 public:
  // Frames one stream may have waiting before it is dropped.
  static constexpr size_t kMaxPending = 1024;
  // Streams open at once: each holds one of the server's workers, and the
  // calls need the rest.
  static constexpr size_t kMaxSubscribers = 32;

  class Subscriber {
   public:
    // The frames that arrived, joined; an empty text when `wait` passed
    // without any; nothing once the stream is closed.
    std::optional<std::string> Next(std::chrono::milliseconds wait);

   private:
    friend class EventStream;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> pending_;
    bool closed_ = false;
  };

  // nullptr when kMaxSubscribers streams are open.
  std::shared_ptr<Subscriber> Subscribe();
  void Unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
  void Publish(std::string_view name, const shell::Json& payload);
  // Ends every stream; later subscribers start closed.
  void Close();

 private:
  static void closeSubscriber(Subscriber& s);

  std::mutex mu_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
  bool closed_ = false;
};

}  // namespace kv::devserver
