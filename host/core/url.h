#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// A parsed absolute URL. Parsing lower-cases the scheme and, for web URLs, the host, as a browser does,
// so that every comparison made by the host's policies is an exact comparison of these fields.
struct Url {
  std::string scheme;                   // lower-case, without ":"
  std::string host;                     // lower-case for web URLs; empty when the URL has none
  std::optional<int> port;              // only when written in the URL
  std::string path;                     // as serialised ("" or starting with "/")
  std::optional<std::string> query;     // without "?"; nullopt when absent, "" when "?" alone
  std::optional<std::string> fragment;  // without "#"
  std::string text;                     // the whole URL as serialised
};

// Parses an absolute URL; nullopt for relative references and unparsable text.
std::optional<Url> parseUrl(std::string_view text);

// The URL with its query replaced (nullopt removes it) and its fragment dropped when dropFragment.
Url withQuery(const Url& url, const std::optional<std::string>& query, bool dropFragment = true);

}  // namespace vl
