#pragma once

// The update manifest the update server returns: which release it offers and where its signed
// archive is.

#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "semver.h"

namespace vl::update {

struct ManifestRelease {
  SemVer version;
  std::string versionText;  // as the manifest wrote it
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // base64 of the whole .minisig file
};

// Reads a manifest. `platformKey` is "<os>-<arch>"; an entry "<platformKey>-<bundleType>" is
// preferred over the plain key.
Result<ManifestRelease> parseManifest(std::string_view text, std::string_view platformKey,
                                      std::string_view bundleType);

// Whether `text` is an RFC 3339 date-time ("2026-12-14T05:00:00Z", "2026-12-14T07:00:00.5+02:00").
bool isRfc3339DateTime(std::string_view text);

}  // namespace vl::update
