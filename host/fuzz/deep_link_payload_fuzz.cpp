// Feeds arbitrary text to the deep-link event parser. Whatever it accepts, every link's target must stay
// on the start URL: same scheme, host, port and path, no fragment, only the link's query.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "deep_link.h"

namespace {

[[noreturn]] void violation(const char* what, const std::string& text) {
  std::fprintf(stderr, "deep-link invariant broken: %s: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kStart = "https://velmora.app/desktop/";
  static const auto start = *vl::parseUrl(kStart);
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const auto links = vl::parseDeepLinkPayload(payload);
  if (!links) return 0;
  for (const auto& link : *links) {
    const auto target = vl::deepLinkTarget(link, kStart);
    if (link.scheme != "velmoradesktop") {
      if (target) violation("a target for another scheme", link.text);
      continue;
    }
    if (!target) violation("no target for a link of the host's scheme", link.text);
    if (target->scheme != start.scheme || target->host != start.host || target->port != start.port ||
        target->path != start.path) {
      violation("the target left the start URL", target->text);
    }
    if (target->fragment) violation("the target kept a fragment", target->text);
    if (target->query != link.query) violation("the query changed on the way", target->text);
    const auto again = vl::parseUrl(target->text);
    if (!again || again->host != start.host || again->query != link.query) {
      violation("the target text reads differently", target->text);
    }
  }
  return 0;
}
