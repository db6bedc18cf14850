#pragma once

// The Linux installation layout that can update itself:
//
//   <root>/                       e.g. ~/.local/opt/velmora-desktop or /opt/velmora-desktop
//     current -> versions/0.1.1   a relative symbolic link naming the version that starts
//     versions/0.1.1/             one folder per installed version: the update archive's contents
//       velmora-desktop           the program
//       ...                       whatever else the archive carries (the web extension folder)
//
// The running program finds its installation from its own resolved path (/proc/self/exe on Linux),
// which lies in versions/<version>/. An update unpacks into a staging folder inside versions/, renames
// it to versions/<new version>, and then replaces the "current" link by renaming a new link over it,
// which is atomic: at every moment "current" names a complete version. The previous version is kept
// (it is the one still running); older ones are removed after a successful switch. The new version is
// on probation until it loaded its page once (probation.h); the launcher in each version folder,
// velmora-desktop-launcher, goes back to the previous one when it fails to start twice in a row.

#include <filesystem>
#include <string>
#include <string_view>

#include "archive_unpack.h"
#include "result.h"

namespace vl::update {

inline constexpr std::string_view kProgramName = "velmora-desktop";

struct Installation {
  std::filesystem::path root;
  std::string programName = std::string(kProgramName);

  std::filesystem::path versionsDir() const { return root / "versions"; }
  std::filesystem::path currentLink() const { return root / "current"; }
  // What a restart starts: the program of the version "current" names.
  std::filesystem::path currentProgram() const { return currentLink() / programName; }
  // What the menu entry starts, and so what a restart starts when the version has it: the launcher that
  // watches a version on probation.
  std::filesystem::path currentLauncher() const { return currentLink() / (programName + "-launcher"); }
};

// The installation that holds `executable` (an absolute, resolved path), or an error when the program
// does not run from such a layout (a development build, for instance).
Result<Installation> findInstallation(const std::filesystem::path& executable);

// Unpacks `archive` with `unpack` as version `version` and makes it current. On failure the
// installation is left exactly as it was.
Result<void> installVersion(const Installation& installation, std::string_view archive,
                            const std::string& version, const UnpackFunction& unpack,
                            UnpackLimits limits = {});

}  // namespace vl::update
