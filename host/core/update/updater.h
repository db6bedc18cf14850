#pragma once

// The signed self-updater. For the Linux backend's App (host/platform/linux/): build one Updater with
// vl::update::makeUpdater (or, on Linux, vl::update::makeLinuxUpdater from
// host/platform/linux/updater/linux_updater.h, which adds the update helper program for HTTP and
// unpacking, and /proc/self/exe) and
// delegate App::checkForUpdate, App::installUpdate and App::restartApp to check(), install() and
// restart(). Nothing here needs a display.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "endpoint.h"
#include "http_transport.h"
#include "installation.h"
#include "minisign.h"
#include "result.h"
#include "semver.h"
#include "update_release.h"

namespace vl::update {

// The "updater" service settings: {"endpoints": [...], "pubkey": "<base64 of a minisign key file>"}.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  MinisignPublicKey key;
};

Result<UpdaterSettings> parseUpdaterSettings(std::string_view text);

struct UpdaterOptions {
  UpdaterSettings settings;
  SemVer running;
  // The running program's resolved path; its installation is looked up when an update is installed.
  std::filesystem::path executable;
  std::shared_ptr<HttpTransport> transport;
  // Unpacks a verified archive into an empty staging folder: unpackTarGz, or the update helper's.
  UnpackFunction unpack;
  bool allowLoopbackHttp = buildAllowsLoopbackHttp();
  std::size_t maxManifestBytes = 1 << 20;
  std::size_t maxArchiveBytes = std::size_t{512} << 20;
  UnpackLimits unpackLimits;
};

class Updater {
 public:
  explicit Updater(UpdaterOptions options);

  // nullopt when the server offers nothing newer than the running version.
  Result<std::optional<UpdateRelease>> check();
  // Downloads, verifies against the configured key, and only then installs.
  Result<void> install(const UpdateRelease& release);
  // Starts the installation's current version in place of this process. Never returns.
  [[noreturn]] void restart() const;
  // What restart() starts: the current version's launcher (or, lacking one, its program), or this
  // program again when it is not installed in an updatable layout.
  std::filesystem::path restartProgram() const;

  // The running version loaded its page: it leaves probation (see probation.h).
  void confirmStarted() const;
  // The launcher's note of a rollback to the running version, once.
  std::optional<RollbackNotice> takeRollbackNotice() const;

  const UpdaterOptions& options() const { return options_; }

 private:
  Result<std::optional<UpdateRelease>> checkEndpoint(const std::string& endpoint);
  Result<std::string> download(const std::string& url);

  UpdaterOptions options_;
  std::string platformKey_;
};

// Reads the settings JSON and builds the updater; an error when the settings are unusable.
Result<std::unique_ptr<Updater>> makeUpdater(std::string_view settingsJson, const SemVer& running,
                                             std::filesystem::path executable,
                                             std::shared_ptr<HttpTransport> transport, UnpackFunction unpack);

}  // namespace vl::update
