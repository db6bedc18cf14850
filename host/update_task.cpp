#include "update_task.h"

#include <future>
#include <memory>
#include <string>

namespace vl {
namespace {

using platform::AppHandle;
using platform::DialogKind;
using platform::MessageDialog;
using platform::UpdateRelease;

std::string offerMessage(const UpdateRelease& release, const std::string& running) {
  return "Velmora Desktop " + release.version + " is available (you have " + running + ")." + "\n\n" +
         release.notes.value_or("") + "\n\n" + "Install it now? The app will restart.";
}

// Shows the offer and waits, on the pool for blocking work, for the answer. Any way of not answering
// "Install and restart" counts as declining.
bool askToInstall(const AppHandle& app, const UpdateRelease& release) {
  // The dialog callback is the channel's only sender; if it is dropped without being called the
  // promise breaks and the wait below reads that as "no".
  auto promise = std::make_shared<std::promise<bool>>();
  auto answer = promise->get_future().share();
  MessageDialog offer{"Update available", offerMessage(release, app->packageVersion().toString()),
                      DialogKind::Info, "Install and restart", "Later"};
  struct Sender {
    std::shared_ptr<std::promise<bool>> promise;
    bool sent = false;
    void send(bool accepted) {
      if (sent) return;
      sent = true;
      promise->set_value(accepted);
    }
  };
  auto sender = std::make_shared<Sender>(Sender{std::move(promise)});
  app->showMessageDialog(std::move(offer), [sender](bool accepted) { sender->send(accepted); });
  sender.reset();

  auto waited = app->runBlocking<bool>([answer] {
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return false;
    }
  });
  return waited.ok() && *waited;
}

void reportFailure(const AppHandle& app, const Error& error) {
  MessageDialog failure{"Update failed", "The update could not be installed: " + error.message,
                        DialogKind::Error, std::nullopt, std::nullopt};
  app->showMessageDialog(std::move(failure), [](bool) {});
}

// After the launcher put this version back in place of an update that failed to start, the user learns
// why, once. The dialog is not waited for: the check goes on, and no longer offers that version.
void reportRollback(const AppHandle& app) {
  auto notice = app->takeRollbackNotice();
  if (!notice) return;
  MessageDialog dialog{"Update undone",
                       "Velmora Desktop " + notice->failedVersion +
                           " could not start, twice in a row, so the version you had before, " +
                           notice->restoredVersion + ", was put back. " + notice->failedVersion +
                           " will not be offered again.",
                       DialogKind::Error, std::nullopt, std::nullopt};
  app->showMessageDialog(std::move(dialog), [](bool) {});
}

}  // namespace

void runUpdateTask(const AppHandle& app) {
  reportRollback(app);
  auto checked = app->checkForUpdate();
  if (!checked || !*checked) return;
  const UpdateRelease release = std::move(**checked);

  if (!askToInstall(app, release)) return;

  if (auto installed = app->installUpdate(release); !installed) {
    reportFailure(app, installed.error());
    return;
  }
  app->restartApp();
}

}  // namespace vl
