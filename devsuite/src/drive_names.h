#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drive_error.h"
#include "time_text.h"

namespace vl::devsuite {

inline constexpr std::size_t kMaxNameBytes = 255;

// Checks a node name from a request and gives it trimmed of surrounding spaces. Names are display
// texts, never paths: they may not hold "/" or control characters (NUL included), may not be "." or
// "..", and are at most kMaxNameBytes bytes of UTF-8.
Result<std::string> validateName(std::string_view raw);

// The n-th conflict copy of a name: "report (1).pdf", "report (2).pdf"; "notes (1)" for "notes" and
// ".profile (1)" for ".profile", so the extension keeps working.
std::string conflictCopyName(const std::string& name, int n);

// Content-Disposition for a node's name: an ASCII fallback in `filename` and the exact name in
// `filename*` (RFC 6266 / RFC 8187). Nothing of the name can end the header or add another.
std::string contentDisposition(bool inlineView, const std::string& name);

// A media type fit to send as Content-Type: printable ASCII of a type/subtype form, else the generic
// binary type.
std::string safeContentType(const std::string& mime);

// One byte range of a Range header, resolved against the content's size.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// How a Range header applies: no range (serve everything), one satisfiable range, or unsatisfiable.
struct RangeRequest {
  enum Kind { Whole, Partial, Unsatisfiable } kind = Whole;
  ByteRange range;
};

// Reads "bytes=a-b", "bytes=a-" and "bytes=-n". Headers this server does not serve as a range (other
// units, several ranges, malformed text) give Whole, which RFC 9110 allows: the full content with 200.
RangeRequest parseRange(std::string_view header, std::uint64_t size);

}  // namespace vl::devsuite
