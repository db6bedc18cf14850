// The GTK 3 + WebKitGTK 4.1 backend: builds the application (services in registration order, the
// single-instance hand-over before any window) and runs the GTK main loop.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux_app.h"
#include "service_settings.h"
#include "single_instance.h"
#include "updater/linux_updater.h"

namespace vl::platform {
namespace linux_gtk {
namespace {

// Owns what must live as long as the main loop: the app, the setup step and the listener for later
// launches, which is null when no single-instance service is registered.
class LinuxApplication final : public Application {
 public:
  LinuxApplication(std::shared_ptr<LinuxApp> app, SetupStep setup, std::unique_ptr<InstanceListener> listener)
      : app_(std::move(app)), setup_(std::move(setup)), listener_(std::move(listener)) {}

  // Covers an application that is destroyed without run() having finished. After a normal run this
  // is the second stop, so shutdown and stop must both bear being repeated.
  ~LinuxApplication() override { stopServices(); }
  LinuxApplication(const LinuxApplication&) = delete;
  LinuxApplication& operator=(const LinuxApplication&) = delete;

  int run() override {
    // Queued before the loop starts, so setup runs inside gtk_main. The default priority puts it
    // level with ordinary events; a plain idle callback would wait behind them.
    g_idle_add_full(G_PRIORITY_DEFAULT, &LinuxApplication::runSetup, this, nullptr);
    gtk_main();
    stopServices();
    return 0;
  }

 private:
  static int runSetup(void* self) {
    auto* application = static_cast<LinuxApplication*>(self);
    if (application->setup_) {
      auto result = application->setup_(application->app_);
      if (!result) {
        std::fprintf(stderr, "error while running %s: %s\n", application->app_->config().productName.c_str(),
                     result.error().message.c_str());
        // Exits from inside the loop, so run() never returns and this object's destructor does not
        // run.
        std::exit(1);
      }
    }
    // Removes the source after one call; keeping it would run setup again and again.
    return G_SOURCE_REMOVE;
  }

  void stopServices() {
    // Waiting second-launch handlers are released before the listener thread is joined.
    app_->shutdown();
    if (listener_) listener_->stop();
  }

  std::shared_ptr<LinuxApp> app_;
  SetupStep setup_;
  std::unique_ptr<InstanceListener> listener_;
};

class LinuxBackend final : public Backend {
 public:
  LinuxBackend(int argc, char** argv) : argc_(argc), argv_(argv) {
    // Copied before build lets GTK parse argc_ and argv_, since GTK removes the options it
    // recognises. args_ keeps the full command line for the launch information and the hand-over.
    for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i]);
  }

  // Each step returns its error before the next one starts anything. The single-instance claim
  // comes last because its callback needs the app, yet still precedes any window, which only setup
  // can create.
  Result<std::unique_ptr<Application>> build(AppDefinition definition, const HostConfig& config) override {
    const auto services = VL_TRY(checkServices(definition.services, config));
    if (!gtk_init_check(&argc_, &argv_)) {
      return fail("no display is available: GTK could not open one (is DISPLAY or WAYLAND_DISPLAY set?)");
    }
    LaunchInfo launch{args_, services.deepLinkSchemes, automationRequested()};
    // Stays null when no updater service is registered, and LinuxApp receives it that way.
    std::unique_ptr<update::Updater> updater;
    if (services.updater) {
      auto made = update::makeLinuxUpdater(config);
      if (!made) return fail("the updater cannot start: " + made.error().message);
      updater = std::move(*made);
    }
    auto app = std::make_shared<LinuxApp>(config, std::move(launch), std::move(updater));

    std::unique_ptr<InstanceListener> listener;
    for (auto& service : definition.services) {
      if (service.name != vl::service::kSingleInstance) continue;  // the others need nothing started
      listener = VL_TRY(claimSingleInstance(config, service, app));
    }
    return std::unique_ptr<Application>(
        new LinuxApplication(app, std::move(definition.setup), std::move(listener)));
  }

  [[noreturn]] void fatal(const std::string& message) override {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(1);
  }

 private:
  // Outside the dev profile the loop is not compiled in and the answer is false. The search starts
  // at 1 to skip the program's own name.
  bool automationRequested() const {
#ifdef VL_DEV_PROFILE
    for (std::size_t i = 1; i < args_.size(); ++i) {
      if (args_[i] == "--automation") return true;
    }
#endif
    return false;
  }

  Result<std::unique_ptr<InstanceListener>> claimSingleInstance(const HostConfig& config,
                                                                const ServiceEntry& service,
                                                                const std::shared_ptr<LinuxApp>& app) {
    // getenv returns null when the variable is unset, so rendezvousPaths has to cope with that;
    // the user id is passed along with it.
    const auto paths =
        VL_TRY(single_instance::rendezvousPaths(config.identifier, std::getenv("XDG_RUNTIME_DIR"), getuid()));
    GCharPtr cwd(g_get_current_dir());
    auto outcome = VL_TRY(claimInstance(paths, single_instance::LaunchMessage{args_, cwd ? cwd.get() : ""}));
    if (std::holds_alternative<HandedOver>(outcome)) {
      // The running copy has this launch; this process ends before any window exists.
      std::exit(0);
    }
    auto listener = std::move(std::get<std::unique_ptr<InstanceListener>>(outcome));
    // The callback holds the app weakly, so the listener does not keep it alive; a launch that
    // arrives after the app is gone is dropped. onSecondLaunch is copied because the definition it
    // comes from ends with build.
    std::weak_ptr<LinuxApp> weak = app;
    listener->start([weak, onSecondLaunch = service.onSecondLaunch](single_instance::LaunchMessage message) {
      if (auto strong = weak.lock()) onSecondLaunch(strong, std::move(message.args), std::move(message.cwd));
    });
    return listener;
  }

  int argc_;
  char** argv_;
  std::vector<std::string> args_;
};

}  // namespace
}  // namespace linux_gtk

// The backend stores the argv pointer itself, so the array must stay valid until build has run.
std::unique_ptr<Backend> makeSystemBackend(int argc, char** argv) {
  return std::make_unique<linux_gtk::LinuxBackend>(argc, argv);
}

}  // namespace vl::platform
