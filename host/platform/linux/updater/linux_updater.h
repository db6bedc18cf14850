#pragma once

// What the Linux backend's App needs for its update operations. Build one updater when the "updater"
// service is set up and delegate to it:
//
//   auto updater = vl::update::makeLinuxUpdater(config);   // Result<std::unique_ptr<Updater>>
//   App::checkForUpdate() -> updater->check()      (an error when makeLinuxUpdater failed)
//   App::installUpdate(r) -> updater->install(r)
//   App::restartApp()     -> updater->restart()    (execv of <installation>/current/velmora-desktop)
//
// The updater runs on the calling thread (the update task's worker) and touches no GTK object.

#include <filesystem>
#include <memory>

#include "host_config.h"
#include "result.h"
#include "update/updater.h"

namespace vl::update {

// The running program's resolved path, from /proc/self/exe.
std::filesystem::path runningExecutable();

// The updater of this build: the "updater" service settings of `config`, its version as the running
// version, the update helper program beside the running program for HTTP and unpacking (so that the
// host's process never loads libcurl or libarchive), and /proc/self/exe to find the installation.
Result<std::unique_ptr<Updater>> makeLinuxUpdater(const HostConfig& config);

}  // namespace vl::update
