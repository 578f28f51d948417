#pragma once
// Adapters between typed service methods and the JSON of page calls: each
// argument is read from its array slot, the result written back. Scalars are
// checked strictly (an integer parameter refuses 1.5 and values out of its
// range instead of truncating them); records go through their nlohmann
// conversions, whose complaints become the error text. std::optional is null
// when empty, both ways.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "shell/json.h"

namespace kv::shell::binding {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<std::expected<T, Error>> : std::true_type {};

// nlohmann prefixes its messages with "[json.exception.type_error.302] ".
inline std::string CleanMessage(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

template <typename T>
  requires std::same_as<T, bool>
Result<T> readScalar(const Json& j) {
  if (!j.is_boolean()) return Fail(fmt::format("expected boolean, got {}", j.type_name()));
  return j.get<bool>();
}

template <typename T>
  requires(std::integral<T> && !std::same_as<T, bool>)
Result<T> readScalar(const Json& j) {
  if (!j.is_number_integer()) return Fail(fmt::format("expected integer, got {}", j.type_name()));
  const bool fits = j.is_number_unsigned()
                        ? std::cmp_less_equal(j.get<uint64_t>(), std::numeric_limits<T>::max())
                        : std::in_range<T>(j.get<int64_t>());
  if (!fits) return Fail(std::string("integer out of range"));
  return j.get<T>();
}

template <typename T>
  requires std::floating_point<T>
Result<T> readScalar(const Json& j) {
  if (!j.is_number()) return Fail(fmt::format("expected number, got {}", j.type_name()));
  return j.get<T>();
}

template <typename T>
  requires std::same_as<T, std::string>
Result<T> readScalar(const Json& j) {
  if (!j.is_string()) return Fail(fmt::format("expected string, got {}", j.type_name()));
  return j.get<std::string>();
}

template <typename T>
Result<T> FromArg(const Json& j) {
  if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return T{};
    auto inner = FromArg<typename T::value_type>(j);
    if (!inner) return Fail(inner.error());
    return T{std::move(*inner)};
  } else if constexpr (requires { readScalar<T>(j); }) {
    return readScalar<T>(j);
  } else {
    try {
      return j.get<T>();
    } catch (const std::exception& e) {
      return Fail(CleanMessage(e));
    }
  }
}

template <typename T>
Json ToJson(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (IsOptional<V>::value) {
    return value ? ToJson(*std::forward<T>(value)) : Json();
  } else {
    return Json(std::forward<T>(value));
  }
}

// Runs `call` and turns what it returns into the call's JSON result: nothing
// and Result<void> give null; a failed Result passes its Error on untouched.
template <typename Call>
Result<Json> InvokeToJson(Call&& call) {
  using R = std::invoke_result_t<Call>;
  if constexpr (std::is_void_v<R>) {
    std::forward<Call>(call)();
    return Json();
  } else if constexpr (IsResult<R>::value) {
    R result = std::forward<Call>(call)();
    if (!result) return Fail(std::move(result).error());
    if constexpr (std::is_void_v<typename R::value_type>) {
      return Json();
    } else {
      return ToJson(std::move(*result));
    }
  } else {
    return ToJson(std::forward<Call>(call)());
  }
}

// Reads every argument into a tuple of the parameter types. The error names
// the 1-based argument: "argument 2: expected boolean, got string".
template <typename... Params>
Result<std::tuple<Params...>> ReadArgs(const Json& args) {
  const Json empty = Json::array();
  const Json& list = args.is_null() ? empty : args;
  if (!list.is_array()) return Fail(fmt::format("arguments must be an array, got {}", list.type_name()));
  if (list.size() != sizeof...(Params)) {
    return Fail(fmt::format("expected {} argument{}, got {}", sizeof...(Params), sizeof...(Params) == 1 ? "" : "s",
                            list.size()));
  }
  std::tuple<Params...> values;
  std::optional<Error> error;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (error) return;
          auto value = FromArg<Params>(list[I]);
          if (value) {
            std::get<I>(values) = std::move(*value);
          } else {
            error = Error{fmt::format("argument {}: {}", I + 1, value.error().message)};
          }
        }(),
        ...);
  }(std::index_sequence_for<Params...>{});
  if (error) return Fail(std::move(*error));
  return values;
}

// What an argument is read into: its decayed type, with a string_view
// parameter backed by an owned string.
template <typename A>
using Stored = std::conditional_t<std::is_same_v<std::decay_t<A>, std::string_view>, std::string, std::decay_t<A>>;

// The parameters of a member function pointer type.
template <typename Fn>
struct Member;
template <typename R, typename C, typename... A>
struct Member<R (C::*)(A...)> {
  using Params = std::tuple<Stored<A>...>;
};
template <typename R, typename C, typename... A>
struct Member<R (C::*)(A...) const> {
  using Params = std::tuple<Stored<A>...>;
};
template <typename R, typename C, typename... A>
struct Member<R (C::*)(A...) noexcept> {
  using Params = std::tuple<Stored<A>...>;
};
template <typename R, typename C, typename... A>
struct Member<R (C::*)(A...) const noexcept> {
  using Params = std::tuple<Stored<A>...>;
};

template <typename Tuple>
struct ReadArgsOf;
template <typename... P>
struct ReadArgsOf<std::tuple<P...>> {
  static Result<std::tuple<P...>> Read(const Json& args) { return ReadArgs<P...>(args); }
};

// A call handler for obj.*fn with typed parameters and result. Argument
// errors name the method ("ClipService.Pin: argument 2: ..."); errors the
// method returns pass through unchanged.
template <typename Svc, typename Fn>
auto BindMember(std::string method, Svc& obj, Fn fn) {
  using Params = typename Member<Fn>::Params;
  return [method = std::move(method), &obj, fn](const Json& args) -> Result<Json> {
    auto values = ReadArgsOf<Params>::Read(args);
    if (!values) return Fail(fmt::format("{}: {}", method, values.error().message));
    return InvokeToJson([&] {
      return std::apply([&](auto&... v) { return (obj.*fn)(std::move(v)...); }, *values);
    });
  };
}

}  // namespace kv::shell::binding
