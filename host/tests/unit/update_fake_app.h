#pragma once

// The update task over the shared fake platform (fake/fake_backend.h): the project's version as the
// running one, a release just above it, and running the task until it ends or asks for a restart.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake/fake_backend.h"
#include "update/updater.h"
#include "update_task.h"

namespace vl::updatetest {

using platform::fake::DialogEnd;
using platform::fake::FakeApp;
using platform::fake::RestartRequested;

// The version of this build of the project (CMake's project version).
inline SemVer projectVersion() { return *parseSemVer(VL_PROJECT_VERSION); }

// A version newer than the project's: its next minor version.
inline std::string nextVersion() {
  const SemVer running = projectVersion();
  return std::to_string(running.major) + "." + std::to_string(running.minor + 1) + ".0";
}

// Runs the task on the calling thread, as the platform's runtime would on one of its own; true when it
// ended by asking for a restart.
inline bool runTaskToItsEnd(FakeApp& app) {
  try {
    runUpdateTask(app.handle());
  } catch (const RestartRequested&) {
    return true;
  }
  return false;
}

// How often the task asked for a restart.
inline long restarts(const FakeApp& app) {
  const auto calls = app.calls();
  return std::count(calls.begin(), calls.end(), "restartApp");
}

// Runs the update task over an app whose update operations are `updater`'s and whose version is the
// one the updater runs, the user accepting the offer.
inline std::unique_ptr<FakeApp> runAcceptedUpdateOver(update::Updater& updater) {
  auto app = std::make_unique<FakeApp>(updater.options().running);
  app->setUpdateHooks(
      {.check = [&updater] { return updater.check(); },
       .install = [&updater](const platform::UpdateRelease& release) { return updater.install(release); }});
  app->queueDialogEnd(DialogEnd::Accept);
  runTaskToItsEnd(*app);
  return app;
}

}  // namespace vl::updatetest
