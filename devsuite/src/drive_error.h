#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vl::devsuite {

// A refusal of the drive service: the HTTP status, a machine code and the text the page shows as is.
struct DriveError {
  int status = 400;
  std::string code;
  std::string userMessage;
};

inline DriveError driveError(int status, std::string code, std::string userMessage) {
  return DriveError{status, std::move(code), std::move(userMessage)};
}

inline DriveError notFound() {
  return driveError(404, "not_found", "This item doesn't exist or was deleted.");
}

// Errors as values for the drive's logic: either a value or a DriveError. Store failures (DbError) are
// the exception: they reach the server's handler and answer a bare 500.
template <class T>
class [[nodiscard]] DriveOutcome {
 public:
  DriveOutcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  DriveOutcome(DriveError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const DriveError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, DriveError> state_;
};

struct Done {};
using DriveStatus = DriveOutcome<Done>;
inline DriveStatus done() { return Done{}; }

}  // namespace vl::devsuite
