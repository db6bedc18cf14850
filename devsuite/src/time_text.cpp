/*
 * Formats epoch seconds as UTC text, whatever the machine's time zone, because gmtime_r splits the
 * time.
 */
#include "time_text.h"

#include <ctime>

namespace vl::devsuite {

std::string isoTime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

}  // namespace vl::devsuite
