#pragma once
// Error values that cross module borders. Nothing throws between modules: an
// operation returns Result<T>, and the Error's message is a text the caller
// may show unchanged.

#include <expected>
#include <string>
#include <utility>

namespace kv {

struct Error {
  enum class Kind { Generic, NotFound };

  std::string message;
  Kind kind = Kind::Generic;

  static Error NotFound(std::string msg) { return {std::move(msg), Kind::NotFound}; }
  bool IsNotFound() const { return kind == Kind::NotFound; }
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }

// Wraps the cause as "<context>: <cause>", keeping its kind.
inline std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
  return std::unexpected(Error{std::string(context) + ": " + cause.message, cause.kind});
}

}  // namespace kv
