/*
 * Turns the JSON text of an update manifest into a ManifestRelease, or into an error that says
 * which part is at fault. parseManifest settles the version, notes and date first, then takes the
 * URL and signature from one platform entry, or from the top level when there is no "platforms"
 * key. Text fields go through optionalText, which keeps "absent" apart from "wrong type" so that
 * the caller decides which absences are fatal. Nothing is fetched or verified here; the signature
 * is passed on as text.
 */
#include "manifest.h"

#include <nlohmann/json.hpp>

namespace vl::update {
namespace {

using nlohmann::json;

// Reads exactly `count` decimal digits, so signs and spaces are refused. The length test comes
// first, which lets callers probe a text that is too short. After a failure `value` may hold a
// partial number ("2x" leaves 2), so use it only when the result is true.
bool digitsAt(std::string_view s, std::size_t at, std::size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// `month` must already be 1 to 12, since it indexes the table. Century years are leap only when
// divisible by 400: February has 29 days in 2000 and 28 in 1900.
int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// An optional text field: absent and null both mean absent; any other non-text value is an error.
Result<std::optional<std::string>> optionalText(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("The update manifest's \"") + name + "\" is not text");
  return std::optional<std::string>{it->get<std::string>()};
}

Result<std::pair<std::string, std::string>> download(const json& object, const std::string& where) {
  auto url = optionalText(object, "url");
  auto signature = optionalText(object, "signature");
  // Two layers are tested in turn: `!url` is the failed Result of a value that is not text,
  // `!*url` the empty optional of an absent or null one. The outer test has to come first, because
  // a failed Result has no optional to look into.
  if (!url || !signature) return fail("The update manifest's download entry " + where + " is malformed");
  if (!*url) return fail("The update manifest has no \"url\" " + where);
  if (!*signature) return fail("The update manifest has no \"signature\" " + where);
  return std::pair{**url, **signature};
}

}  // namespace

bool isRfc3339DateTime(std::string_view text) {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // The date and time sit at fixed columns, 0 to 18. digitsAt copes with a short text but the
  // plain indexing does not, so the size test must stay ahead of text[4].
  if (!digitsAt(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digitsAt(text, 5, 2, month) ||
      text[7] != '-' || !digitsAt(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
      !digitsAt(text, 11, 2, hour) || text[13] != ':' || !digitsAt(text, 14, 2, minute) || text[16] != ':' ||
      !digitsAt(text, 17, 2, second))
    return false;
  // The month is checked before daysInMonth uses it. Second 60 is allowed for leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return false;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A point needs at least one digit after it: "05:00:00.Z" is refused.
    if (at == start) return false;
  }
  if (at == text.size()) return false;  // the offset is required
  if (text[at] == 'Z' || text[at] == 'z') return at + 1 == text.size();
  int offsetHour = 0;
  int offsetMinute = 0;
  // An offset such as "+02:00" is six characters and must end the text; the exact size test also
  // makes text[at + 3] a valid index.
  if ((text[at] != '+' && text[at] != '-') || text.size() != at + 6 ||
      !digitsAt(text, at + 1, 2, offsetHour) || text[at + 3] != ':' ||
      !digitsAt(text, at + 4, 2, offsetMinute))
    return false;
  return offsetHour <= 23 && offsetMinute <= 59;
}

Result<ManifestRelease> parseManifest(std::string_view text, std::string_view platformKey,
                                      std::string_view bundleType) {
  // With exceptions off, a syntax error yields a discarded value instead of a throw.
  json manifest = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (manifest.is_discarded() || !manifest.is_object())
    return fail("The update manifest is not a JSON object");

  ManifestRelease release;
  const auto version = VL_TRY(optionalText(manifest, "version"));
  if (!version) return fail("The update manifest has no \"version\"");
  auto parsed = parseSemVer(*version);
  if (!parsed) return fail("The update manifest's version \"" + *version + "\" is not a semantic version");
  release.version = *parsed;
  release.versionText = *version;

  release.notes = VL_TRY(optionalText(manifest, "notes"));

  const auto pubDate = VL_TRY(optionalText(manifest, "pub_date"));
  if (pubDate && !isRfc3339DateTime(*pubDate))
    return fail("The update manifest's \"pub_date\" is not an RFC 3339 date-time");

  // Once "platforms" is there it alone decides: a missing entry is an error, with no fallback to a
  // top-level "url".
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return fail("The update manifest's \"platforms\" is not an object");
    const std::string plain(platformKey);
    const std::string typed = plain + "-" + std::string(bundleType);
    const json* entry = nullptr;
    std::string used;
    for (const auto& key : {typed, plain}) {
      if (auto it = platforms->find(key); it != platforms->end()) {
        entry = &*it;
        // Copied because the list that holds `key` ends with the loop, while the messages below
        // still need the name.
        used = key;
        break;
      }
    }
    if (!entry) return fail("The update manifest has no entry for the platform " + plain);
    if (!entry->is_object()) return fail("The update manifest's entry for " + used + " is not an object");
    std::tie(release.url, release.signature) = VL_TRY(download(*entry, "for the platform " + used));
  } else {
    std::tie(release.url, release.signature) = VL_TRY(download(manifest, "at its top level"));
  }
  return release;
}

}  // namespace vl::update
