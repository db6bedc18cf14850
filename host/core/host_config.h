#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "semver.h"

namespace vl {

// Which native commands documents in a window may call. A grant names one window label and whether it
// covers documents of the host's own origin only (local) — a remote URL is never named.
struct CommandGrant {
  std::string windowLabel;
  bool localOnly = true;
  std::vector<std::string> commandSets;  // e.g. "core:window:default", "opener:default"
};

// Finds an embedded page-build file by its exact path ("/index.html"); nullopt for any other text.
using EmbeddedLookup = std::function<std::optional<std::string>(std::string_view path)>;

// The compiled-in host configuration record. Built once at start and never changed.
struct HostConfig {
  std::string productName;
  SemVer version;
  std::string identifier;
  std::string packageName;
  std::string packageAuthors;
  std::string packageDescription;
  std::string buildPackageName;

  // Settings per service name ("deep-link", "updater", ...), each a JSON object text.
  std::map<std::string, std::string> serviceSettings;
  std::vector<CommandGrant> grants;

  int iconWidth = 0;
  int iconHeight = 0;
  std::span<const std::uint8_t> iconRgba;  // iconWidth * iconHeight * 4 bytes

  EmbeddedLookup embeddedPage;
};

}  // namespace vl
