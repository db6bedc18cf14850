/*
 * Runs the update task to its end against a fake app and checks what the task did from the fake's
 * records: its calls in order, its dialogs and its installs. Each test first sets what the check,
 * the dialog, the wait or the install will yield, then runs the task and reads the records. The
 * expected path is check, offer dialog, a wait in a blocking job, install and restart. A test ends
 * that path early at one step and checks that nothing later happened.
 */
#include "update_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "update_fake_app.h"

namespace vl {
namespace {

using platform::DialogKind;
using platform::UpdateRelease;
using platform::fake::Op;
using namespace updatetest;

// An app of the project's version that is offered the next version with `notes`; its offer dialog
// ends as `end` says.
std::unique_ptr<FakeApp> appOffering(std::optional<std::string> notes, DialogEnd end) {
  auto app = std::make_unique<FakeApp>(projectVersion());
  app->setUpdateCheck(std::optional<UpdateRelease>{
      UpdateRelease{nextVersion(), std::move(notes), "https://updates.test/a.tar.gz", "sig"}});
  // Queued before the task runs, so the dialog has already ended when the task starts to wait.
  // That is why the call lists here have the dialog's end before "runBlockingJob".
  app->queueDialogEnd(end);
  return app;
}

// The expected message is spelled out here, so a changed wording in the task fails the tests.
// Empty notes leave the two pairs of line breaks next to each other.
std::string offerText(const std::string& notes) {
  return "Velmora Desktop " + nextVersion() + " is available (you have " + projectVersion().toString() +
         ").\n\n" + notes + "\n\nInstall it now? The app will restart.";
}

TEST(UpdateTask, NoNewerReleaseShowsNothing) {
  FakeApp app(projectVersion());
  EXPECT_FALSE(runTaskToItsEnd(app));
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"checkForUpdate"}));
  EXPECT_TRUE(app.dialogs().empty());
}

TEST(UpdateTask, FailedCheckShowsNothing) {
  FakeApp app(projectVersion());
  // The fake would record a dialog or a wait as a further call, so a list holding only the check
  // proves that the error stays silent.
  app.failOperation(Op::CheckForUpdate, "Could not connect to server");
  EXPECT_FALSE(runTaskToItsEnd(app));
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"checkForUpdate"}));
  EXPECT_TRUE(app.dialogs().empty());
}

TEST(UpdateTask, OfferDialogCarriesTheReleaseAndTheNotes) {
  auto app = appOffering("Faster uploads.", DialogEnd::Later);
  runTaskToItsEnd(*app);
  // An ASSERT, not an EXPECT: without a recorded dialog, the index below would read past the end.
  ASSERT_EQ(app->dialogs().size(), 1u);
  const auto offer = app->dialogs()[0];
  EXPECT_EQ(offer.title, "Update available");
  EXPECT_EQ(offer.kind, DialogKind::Info);
  EXPECT_EQ(offer.okLabel, "Install and restart");
  EXPECT_EQ(offer.cancelLabel, "Later");
  EXPECT_EQ(offer.message, offerText("Faster uploads."));
}

TEST(UpdateTask, OfferWithoutNotesHasFourLineBreaks) {
  auto app = appOffering(std::nullopt, DialogEnd::Later);
  runTaskToItsEnd(*app);
  ASSERT_EQ(app->dialogs().size(), 1u);
  EXPECT_EQ(app->dialogs()[0].message, offerText(""));
}

// Every way of not choosing "Install and restart" ends the task without installing or asking again.
TEST(UpdateTask, DecliningInAnyWayEndsTheTask) {
  struct Case {
    DialogEnd end;
    const char* ended;  // what the platform saw the dialog do
  } cases[] = {
      {DialogEnd::Later, "dialog Update available: Later"},
      {DialogEnd::Close, "dialog Update available: closed"},
      // The dialog went away without ever calling back: the channel's sender is dropped.
      {DialogEnd::NoAnswer, "dialog Update available: no answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ended);
    // The records add up over an app's life, so each case needs a fresh one.
    auto app = appOffering("notes", c.end);
    EXPECT_FALSE(runTaskToItsEnd(*app));
    EXPECT_EQ(app->calls(), (std::vector<std::string>{"checkForUpdate", "showMessageDialog Update available",
                                                      c.ended, "runBlockingJob"}));
    EXPECT_TRUE(app->installed().empty());
  }
}

TEST(UpdateTask, FailedWaitForTheAnswerEndsTheTaskSilently) {
  auto app = appOffering("notes", DialogEnd::Accept);
  // The user accepted, but the job that waits for the answer fails, so the acceptance must not
  // lead to an install. The single dialog is the offer: this failure is not shown.
  app->failOperation(Op::RunBlockingJob, "pool shut down");
  EXPECT_FALSE(runTaskToItsEnd(*app));
  EXPECT_EQ(app->dialogs().size(), 1u);
  EXPECT_TRUE(app->installed().empty());
}

TEST(UpdateTask, AcceptedReleaseIsInstalledThenRestarts) {
  auto app = appOffering("notes", DialogEnd::Accept);
  EXPECT_TRUE(runTaskToItsEnd(*app));
  ASSERT_EQ(app->installed().size(), 1u);
  EXPECT_EQ(app->installed()[0].version, nextVersion());
  EXPECT_EQ(app->installed()[0].url, "https://updates.test/a.tar.gz");
  EXPECT_EQ(restarts(*app), 1);
  EXPECT_EQ(app->dialogs().size(), 1u) << "no dialog after the offer on success";
}

TEST(UpdateTask, FailedInstallShowsTheFailureDialogAndDoesNotRestart) {
  auto app = appOffering("notes", DialogEnd::Accept);
  app->setInstallResult(fail("`Download request failed with status: 404 Not Found`"));
  EXPECT_FALSE(runTaskToItsEnd(*app));
  EXPECT_EQ(restarts(*app), 0);
  ASSERT_EQ(app->dialogs().size(), 2u);
  const auto failure = app->dialogs()[1];
  EXPECT_EQ(failure.title, "Update failed");
  EXPECT_EQ(failure.kind, DialogKind::Error);
  // The failure dialog sets no button labels of its own, unlike the offer.
  EXPECT_FALSE(failure.okLabel.has_value());
  EXPECT_FALSE(failure.cancelLabel.has_value());
  EXPECT_EQ(failure.message,
            "The update could not be installed: `Download request failed with status: 404 Not Found`");
}

}  // namespace
}  // namespace vl
