// URL parsing over GLib's GUri. GUri follows RFC 3986, which is laxer or different from what a browser
// does in a few places; the host's policies compare parsed fields byte for byte, so every input that a
// browser would read differently from GUri is either brought to the browser's reading here or refused.

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

#include "gobject_ptr.h"
#include "url.h"

namespace vl {
namespace {

// Path, query, fragment and user info stay exactly as written (percent-encoded); only the host is
// decoded and, when it is an internationalised name, converted to its ASCII form by GUri.
constexpr GUriFlags kParseFlags = G_URI_FLAGS_ENCODED;

// The schemes a browser treats as "special": they always have a host, "\" counts as "/", and a port
// equal to the scheme's default is dropped.
bool isSpecialScheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"http", "https", "ws", "wss", "ftp", "file"};
  return std::find(kSpecial.begin(), kSpecial.end(), scheme) != kSpecial.end();
}

std::optional<int> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A browser strips tabs and line breaks anywhere and trims spaces and controls at either end before
// parsing; GUri escapes them instead. Such text never comes from the web view, so it is refused rather
// than guessed at.
bool hasControlOrSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// For special schemes a browser reads "\" before the query as a path separator, so
// "https://suite\@evil" is the suite's host to a browser but "evil" to GUri. Refuse the ambiguity.
bool hasBackslashBeforeQuery(std::string_view text) {
  const auto end = text.find_first_of("?#");
  return text.substr(0, end).find('\\') != std::string_view::npos;
}

// Code points a browser refuses in a host, also after percent-decoding ("%2f" must not smuggle a "/").
bool hasForbiddenHostChar(std::string_view host) {
  static constexpr std::string_view kForbidden = "#/:<>?@[\\]^|%";
  return std::any_of(host.begin(), host.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7f || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

bool isDecimal(std::string_view part) {
  return !part.empty() &&
         std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isHexNumber(std::string_view part) {
  if (part.size() < 2 || part[0] != '0' || (part[1] != 'x' && part[1] != 'X')) return false;
  return std::all_of(part.begin() + 2, part.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// A browser reads a host whose last label is a number as an IPv4 address and rewrites forms such as
// "0x7f.1" or "127.0.0.1." to dotted decimal. GUri keeps them as names, so only the canonical dotted
// form is accepted.
bool isAcceptableNumericHost(std::string_view host) {
  std::string_view last = host;
  if (!last.empty() && last.back() == '.') last.remove_suffix(1);
  if (const auto dot = last.rfind('.'); dot != std::string_view::npos) last = last.substr(dot + 1);
  if (!isDecimal(last) && !isHexNumber(last)) return true;  // an ordinary name

  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    const auto dot = std::min(host.find('.', start), host.size());
    const auto part = host.substr(start, dot - start);
    if (!isDecimal(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    if (value > 255) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

std::optional<std::string> normaliseHost(std::string_view scheme, const char* rawHost) {
  if (rawHost == nullptr) return std::string();
  std::string host = rawHost;
  // GUri has already checked an IPv6 literal written in brackets (it arrives without them); a colon in
  // anything else was decoded from "%3a", which a browser refuses in a host. parseUrl also checks that
  // the text wrote the brackets.
  if (host.find(':') != std::string::npos) {
    return g_hostname_is_ip_address(host.c_str()) ? std::optional<std::string>(lowerAscii(host))
                                                  : std::nullopt;
  }
  if (hasForbiddenHostChar(host)) return std::nullopt;
  if (isSpecialScheme(scheme)) {
    host = lowerAscii(host);
    if (!isAcceptableNumericHost(host)) return std::nullopt;
  }
  return host;
}

std::string optionalText(const char* text) { return text == nullptr ? std::string() : std::string(text); }

std::string join(const Url& url, const char* userinfo) {
  GCharPtr text(g_uri_join(kParseFlags, url.scheme.c_str(), userinfo,
                           url.host.empty() && !isSpecialScheme(url.scheme) ? nullptr : url.host.c_str(),
                           url.port.value_or(-1), url.path.c_str(), url.query ? url.query->c_str() : nullptr,
                           url.fragment ? url.fragment->c_str() : nullptr));
  return text ? std::string(text.get()) : std::string();
}

std::optional<Url> fromUri(GUri* uri) {
  Url url;
  url.scheme = lowerAscii(g_uri_get_scheme(uri));
  const bool special = isSpecialScheme(url.scheme);

  auto host = normaliseHost(url.scheme, g_uri_get_host(uri));
  if (!host) return std::nullopt;
  url.host = std::move(*host);
  // A special URL always has an authority, and every one of them but file: a non-empty host
  // ("https:host" and "https:///x" mean something else to a browser than to GUri).
  if (special && g_uri_get_host(uri) == nullptr) return std::nullopt;
  if (special && url.scheme != "file" && url.host.empty()) return std::nullopt;

  if (const int port = g_uri_get_port(uri); port >= 0 && port != defaultPort(url.scheme)) url.port = port;
  url.path = optionalText(g_uri_get_path(uri));
  if (special && url.path.empty()) url.path = "/";
  if (const char* query = g_uri_get_query(uri)) url.query = query;
  if (const char* fragment = g_uri_get_fragment(uri)) url.fragment = fragment;
  url.text = join(url, g_uri_get_userinfo(uri));
  if (url.text.empty()) return std::nullopt;
  return url;
}

// Whether the host in `text` is written in brackets, as an IPv6 literal must be ("https://[::1]/",
// also after user info), rather than made of percent-encoded colons.
bool hostIsBracketed(std::string_view text) {
  const auto start = text.find("//");
  if (start == std::string_view::npos) return false;
  auto authority = text.substr(start + 2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority.starts_with('[');
}

GUriPtr parseUri(std::string_view text) {
  const std::string owned(text);
  return GUriPtr(g_uri_parse(owned.c_str(), kParseFlags, nullptr));
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
  if (text.empty() || hasControlOrSpace(text)) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  GUriPtr uri = parseUri(text);
  if (!uri) return std::nullopt;
  if (isSpecialScheme(lowerAscii(g_uri_get_scheme(uri.get()))) && hasBackslashBeforeQuery(text)) {
    return std::nullopt;
  }
  auto url = fromUri(uri.get());
  if (url && url->host.find(':') != std::string::npos && !hostIsBracketed(text)) return std::nullopt;
  return url;
}

Url withQuery(const Url& url, const std::optional<std::string>& query, bool dropFragment) {
  // Re-parse the serialised text so that parts the value does not carry (user info) survive.
  GUriPtr uri = parseUri(url.text);
  Url next = url;
  next.query = query;
  if (dropFragment) next.fragment.reset();
  if (query && query->find('#') != std::string::npos) {
    // A "#" would end the query early; escape it as a browser escapes a literal "#" in a query.
    std::string escaped;
    for (char c : *query) escaped += c == '#' ? std::string("%23") : std::string(1, c);
    next.query = std::move(escaped);
  }
  next.text = join(next, uri ? g_uri_get_userinfo(uri.get()) : nullptr);
  // g_uri_join escapes what cannot stand in a URL; read the result back so that the fields and the
  // text agree.
  if (auto reparsed = parseUrl(next.text)) return *reparsed;
  return next;
}

}  // namespace vl
