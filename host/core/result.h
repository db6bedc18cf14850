#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vl {

// The one error type inside the host: a description meant for people (it may end up in a dialog).
struct Error {
  std::string message;
};

// Errors as values. A Result holds either a value or an Error; nothing in the host throws across the
// platform boundary.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

inline Result<void> success() { return {}; }
inline Error fail(std::string message) { return Error{std::move(message)}; }

namespace detail {
// What VL_TRY yields for a Result that holds a value: the value itself, moved out; nothing for
// Result<void>.
template <class T>
T takeValue(Result<T>&& result) {
  return std::move(result).value();
}
inline void takeValue(Result<void>&& /*result*/) {}
}  // namespace detail

}  // namespace vl

// The early return of the host, in the manner of TRY: evaluates a Result; when it holds an error, the
// enclosing function returns that error (its own result type takes an Error), otherwise the expression
// yields the value (nothing for Result<void>). A statement expression, which g++ and clang both accept,
// because only a macro can return from its caller. An lvalue argument is moved from.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): no function can return from the function that calls it.
#define VL_TRY(expression)                           \
  ({                                                 \
    auto&& vlTryResult = (expression);               \
    if (!vlTryResult) return vlTryResult.error();    \
    ::vl::detail::takeValue(std::move(vlTryResult)); \
  })
// NOLINTEND(cppcoreguidelines-macro-usage)
