/*
 * Checks the names, media types and ranges that requests bring in, and writes names back out for a
 * header. The functions keep no state and look at single bytes, so UTF-8 passes through
 * validateName unchanged. A bad name comes back as a 400 refusal, while a bad media type or an
 * unreadable range falls back to a general answer.
 */
#include "drive_names.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <vector>

#include "percent_encoding.h"

namespace vl::devsuite {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// At most 19 digits keep the value below 2^64, so from_chars can't overflow here. It takes no
// sign, and the end check refuses trailing text, so "-5" and "12x" give nothing.
std::optional<std::uint64_t> parseUnsigned(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

// Trimming comes first, so a name of spaces alone counts as empty and outer spaces don't count
// towards the length.
Result<std::string> validateName(std::string_view raw) {
  std::string_view name = trimSpaces(raw);
  if (name.empty()) return invalidName();
  for (unsigned char c : name) {
    if (c == '/') return fail(400, "invalid_name", "Names can't contain \"/\".");
    if (isControl(c)) return fail(400, "invalid_name", "Names can't contain control characters.");
  }
  if (name == "." || name == "..")
    return fail(400, "invalid_name", "\"" + std::string(name) + "\" can't be used as a name.");
  if (name.size() > kMaxNameBytes) {
    return fail(400, "invalid_name",
                "Names can be at most " + std::to_string(kMaxNameBytes) + " characters long.");
  }
  return std::string(name);
}

std::string conflictCopyName(const std::string& name, int n) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  // Only the last dot starts the extension: "a.tar.gz" with 1 gives "a.tar (1).gz".
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string contentDisposition(bool inlineView, const std::string& name) {
  std::string fallback;
  for (unsigned char c : name) {
    // Each replaced byte gives one underscore, so a two-byte "é" becomes "__". A quote or
    // backslash left in place would end or alter the quoted text.
    const bool plain = c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '%' && c != ';';
    fallback.push_back(plain ? static_cast<char>(c) : '_');
  }
  if (fallback.empty()) fallback = "download";
  return std::string(inlineView ? "inline" : "attachment") + "; filename=\"" + fallback +
         "\"; filename*=UTF-8''" + percentEncode(name, kAttrCharMarks);
}

std::string safeContentType(const std::string& mime) {
  // type "/" subtype of RFC 9110 token characters, optionally followed by parameters of the same
  // characters with "; " and "=" between them (e.g. "text/plain; charset=utf-8").
  auto token = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&^_.+-").find(static_cast<char>(c)) != std::string_view::npos;
  };
  const auto semicolon = std::min(mime.find(';'), mime.size());
  const auto slash = mime.find('/');
  // Both sides of the slash must be non-empty, and the slash must stand before the parameters. A
  // second slash fails in the loop, because it is no token character.
  bool ok = mime.size() <= 255 && slash != std::string::npos && slash > 0 && slash + 1 < semicolon;
  for (std::size_t i = 0; ok && i < mime.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(mime[i]);
    if (i < semicolon) {
      ok = token(c) || i == slash;
    } else {
      ok = token(c) || c == ';' || c == ' ' || c == '=';
    }
  }
  return ok ? mime : "application/octet-stream";
}

RangeRequest parseRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view prefix = "bytes=";
  if (header.substr(0, prefix.size()) != prefix) return {};
  std::string_view rangeText = trimSpaces(header.substr(prefix.size()));
  if (rangeText.find(',') != std::string_view::npos) return {};
  const auto dash = rangeText.find('-');
  if (dash == std::string_view::npos) return {};
  const auto firstText = trimSpaces(rangeText.substr(0, dash));
  const auto lastText = trimSpaces(rangeText.substr(dash + 1));
  RangeRequest out;
  if (firstText.empty()) {
    // A suffix range: the last n bytes.
    auto n = parseUnsigned(lastText);
    if (!n) return {};
    if (*n == 0 || size == 0) return {RangeRequest::Unsatisfiable, {}};
    // A suffix longer than the content takes all of it: "bytes=-500" of 200 bytes gives 0 to 199.
    out.range.first = *n >= size ? 0 : size - *n;
    out.range.last = size - 1;
  } else {
    auto first = parseUnsigned(firstText);
    if (!first) return {};
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
      auto parsed = parseUnsigned(lastText);
      if (!parsed || *parsed < *first) return {};
      // An end beyond the content is cut: "bytes=100-999" of 500 bytes gives 100 to 499.
      last = std::min(last, *parsed);
    }
    if (*first >= size) return {RangeRequest::Unsatisfiable, {}};
    out.range = {*first, last};
  }
  out.kind = RangeRequest::Partial;
  return out;
}

}  // namespace vl::devsuite
