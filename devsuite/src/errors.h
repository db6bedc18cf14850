#pragma once

// devsuite's errors are values of the result type it shares with the host (common/result.h): a refusal
// of a request carries the HTTP status, the code and the text its service answers. This header adds
// the one failure that is no refusal.

#include <string>

#include "result.h"

namespace vl::devsuite {

// The code of a failure of devsuite itself rather than of the request: the store failed (disk full, a
// corrupt file, a broken statement) or a file could not be written. Every service answers it with the
// same bare 500 (sendUnexpectedFailure); its message says what failed and stays out of the answer.
inline constexpr const char* kUnexpectedFailure = "unexpected_failure";

inline Error unexpectedFailure(std::string what) { return fail(500, kUnexpectedFailure, std::move(what)); }

inline bool isUnexpectedFailure(const Error& error) { return error.code == kUnexpectedFailure; }

}  // namespace vl::devsuite
