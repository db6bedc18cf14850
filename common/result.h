#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vl {

// The one error type of the host and of devsuite. `message` is meant for people: in the host it may end
// up in a dialog, in devsuite it is the text a service answers. The host branches on no kind of failure
// and leaves the other two fields empty; devsuite's services answer a failure with an HTTP `status` and a
// machine-readable `code` (the drive's "error", the auth service's "error_code"), which is also what its
// tests check.
struct Error {
  std::string message;
  std::string code;
  int status = 0;
};

// Errors as values. A Result holds either a value or an Error; nothing in the host throws across the
// platform boundary, and nothing in devsuite throws into a request handler.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  // Not for Result<bool>, where `if (result)` would read as a test of the value rather than of success.
  explicit operator bool() const requires(!std::is_same_v<T, bool>) { return ok(); }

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
inline Error fail(std::string message) {
  Error error;
  error.message = std::move(message);
  return error;
}
// A refusal of one of devsuite's services: the HTTP status, the code and the text it answers.
inline Error fail(int status, std::string code, std::string message) {
  Error error;
  error.message = std::move(message);
  error.code = std::move(code);
  error.status = status;
  return error;
}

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

// The early return of the host and of devsuite, in the manner of TRY: evaluates a Result; when it holds
// an error, the enclosing function returns that error (its own result type takes an Error), otherwise
// the expression yields the value (nothing for Result<void>). A statement expression, which g++ and clang
// both accept, because only a macro can return from its caller. An lvalue argument is moved from.
// Use it as a statement, as the initialiser of a variable, or as the one argument of a call; not inside a
// braced list or beside other arguments that make temporaries: when it returns, g++ skips the destructors
// of temporaries the enclosing expression has already made, and they leak.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): no function can return from the function that calls it.
#define VL_TRY(expression)                             \
  ({                                                   \
    auto&& vlTryResult = (expression);                 \
    if (!vlTryResult.ok()) return vlTryResult.error(); \
    ::vl::detail::takeValue(std::move(vlTryResult));   \
  })
// NOLINTEND(cppcoreguidelines-macro-usage)
