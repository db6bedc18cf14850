#include "endpoint.h"

#include <array>
#include <charconv>
#include <utility>

#include "url.h"

namespace vl::update {
namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value that itself contains `from` is not
  // expanded again and the loop ends. `from` must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Percent-encoded placeholders may use either case for the hex digits.
void replaceEncoded(std::string& text, std::string_view name, std::string_view to) {
  // Both brace pairs must share one case: "%7B%7Barch%7D%7D" is replaced, "%7B%7Barch%7d%7d" stays
  // as it is.
  for (auto [open, close] : {std::pair{"%7B%7B", "%7D%7D"}, {"%7b%7b", "%7d%7d"}})
    replaceAll(text, std::string(open) + std::string(name) + close, to);
}

// Wants all four dotted parts without leading zeros, since other parsers may read "127.1" or
// "0177.0.0.1" in their own way. Names such as "localhost" fail too.
bool isLoopbackIpv4(std::string_view host) {
  std::array<int, 4> parts{};
  for (int i = 0; i < 4; ++i) {
    auto dot = host.find('.');
    auto part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    if (ec != std::errc() || end != part.data() + part.size() || parts[i] > 255) return false;
    if (i < 3) {
      if (dot == std::string_view::npos) return false;
      host.remove_prefix(dot + 1);
    } else if (dot != std::string_view::npos) {
      return false;
    }
  }
  return parts[0] == 127;
}

}  // namespace

std::string expandEndpoint(std::string_view endpoint, const EndpointValues& values) {
  std::string url(endpoint);
  const std::array<std::pair<std::string_view, std::string_view>, 4> placeholders{{
      {"current_version", values.currentVersion},
      {"target", values.target},
      {"arch", values.arch},
      {"bundle_type", values.bundleType},
  }};
  for (auto [name, value] : placeholders) {
    replaceAll(url, "{{" + std::string(name) + "}}", value);
    replaceEncoded(url, name, value);
  }
  return url;
}

bool isAllowedUpdateUrl(std::string_view url, bool allowLoopbackHttp) {
  // The same reader as the navigation policy: it takes the authority as a browser and libcurl do (user
  // information before the last "@", so "http://127.0.0.1@example.com/" is the remote host it is) and
  // refuses what a browser would read differently, such as "0x7f.1" for a loopback address.
  const auto parsed = parseUrl(url);
  if (!parsed || parsed->host.empty()) return false;
  if (parsed->scheme == "https") return true;
  return allowLoopbackHttp && parsed->scheme == "http" && isLoopbackIpv4(parsed->host);
}

bool buildAllowsLoopbackHttp() {
#ifdef VL_DEV_PROFILE
  return true;
#else
  return false;
#endif
}

}  // namespace vl::update
