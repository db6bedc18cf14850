/*
 * Writes and reads the frame that carries an HTTP response over the helper's standard output. The
 * head states the body's length, so the reader can tell a whole answer from a truncated one.
 */
#include "update_helper_protocol.h"

#include <charconv>

namespace vl::update::helper {
namespace {

// A decimal number that spans the whole of `text`.
template <class T>
bool parseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  // from_chars stops at the first character that does not fit, so "12x" parses as 12 and is
  // refused by the end check; a number too large for T is refused through ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string frameHead(const HttpResponse& response) {
  return std::to_string(response.status) + " " + std::to_string(response.body.size()) + "\n";
}

Result<HttpResponse> parseFramedResponse(std::string_view framed) {
  const auto malformed = fail("The update helper's answer is malformed");
  const auto lineEnd = framed.find('\n');
  // The line break counts towards the limit, so the text before it is at most 63 bytes.
  if (lineEnd == std::string_view::npos || lineEnd >= kMaxFrameHead) return malformed;
  const auto head = framed.substr(0, lineEnd);
  const auto space = head.find(' ');
  if (space == std::string_view::npos) return malformed;
  HttpResponse response;
  std::size_t length = 0;
  if (!parseNumber(head.substr(0, space), response.status) || response.status < 100 ||
      response.status > 999 || !parseNumber(head.substr(space + 1), length))
    return malformed;
  const auto body = framed.substr(lineEnd + 1);
  // The body must match exactly: after "200 5\n", four bytes are a truncated answer and six a
  // malformed one.
  if (body.size() < length) return fail("The update helper's answer was cut short");
  if (body.size() > length) return malformed;
  response.body = std::string(body);
  return response;
}

}  // namespace vl::update::helper
