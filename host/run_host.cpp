#include "run_host.h"

#include <cstdlib>

#include "deep_link.h"
#include "host_config_record.h"
#include "setup_host.h"

namespace vl {
namespace {

[[noreturn]] void stop(platform::Backend& backend, const Error& error) {
  backend.fatal(std::string(kFatalStartMessage) + ": " + error.message);
  // The compiler does not carry [[noreturn]] through a virtual call; a backend whose fatal returned
  // would be broken, and starting anyway would be worse.
  std::abort();
}

// The platform starts the services in this order; the single-instance service must come before any
// window so that a second launch hands over its arguments and ends without showing one.
void registerServices(platform::AppBuilder& builder) {
  auto plain = [](std::string_view name) {
    return platform::ServiceEntry{.name = std::string(name), .onSecondLaunch = {}};
  };
  builder.service(plain(service::kUpdater))
      .service(plain(service::kDialog))
      .service(plain(service::kProcess))
      .service({.name = std::string(service::kSingleInstance),
                .onSecondLaunch = [](const platform::AppHandle& app, const std::vector<std::string>& args,
                                     const std::string& cwd) { onSecondLaunch(app, args, cwd); }})
      .service(plain(service::kDeepLink))
      .service(plain(service::kOpener));
}

}  // namespace

int runHost(platform::Backend& backend, const ConfigLoader& loadConfig) {
  platform::AppBuilder builder;
  registerServices(builder);
  builder.setup([](const platform::AppHandle& app) { return setupHost(app); });

  auto config = loadConfig();
  if (!config) stop(backend, config.error());

  auto application = backend.build(builder.take(), *config);
  if (!application) stop(backend, application.error());
  return (*application)->run();
}

int runHost(platform::Backend& backend) { return runHost(backend, buildHostConfig); }

}  // namespace vl
