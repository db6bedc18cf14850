#include "linux_updater.h"

#include <system_error>

#include "update/update_helper.h"

namespace vl::update {

std::filesystem::path runningExecutable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

Result<std::unique_ptr<Updater>> makeLinuxUpdater(const HostConfig& config) {
  auto settings = config.serviceSettings.find(std::string(vl::service::kUpdater));
  if (settings == config.serviceSettings.end()) return fail("The updater service has no settings");
  auto executable = runningExecutable();
  if (executable.empty()) return fail("The running program's path is unknown");
  // The helper beside the resolved program is the one of the same version; it is never looked up in PATH.
  auto helper = updateHelperBeside(executable);
  auto transport = makeHelperTransport(helper, buildAllowsLoopbackHttp(),
                                       config.buildPackageName + "/" + config.version.toString());
  return makeUpdater(settings->second, config.version, std::move(executable), std::move(transport),
                     makeHelperUnpack(helper));
}

}  // namespace vl::update
