#include "update_task.h"

#include <gtest/gtest.h>

#include <memory>

#include "update_fake_app.h"

namespace vl {
namespace {

using platform::DialogKind;
using platform::UpdateRelease;
using updatetest::RestartRequested;
using updatetest::UpdateFakeApp;
using Answer = UpdateFakeApp::OfferAnswer;

std::shared_ptr<UpdateFakeApp> appOffering(std::optional<std::string> notes, Answer answer) {
  auto app = std::make_shared<UpdateFakeApp>();
  app->onCheck = [notes] {
    return Result<std::optional<UpdateRelease>>(
        std::optional<UpdateRelease>{UpdateRelease{"0.2.0", notes, "https://updates.test/a.tar.gz", "sig"}});
  };
  app->offerAnswer = answer;
  return app;
}

// Runs the task and says whether it ended in a restart.
bool runTask(const std::shared_ptr<UpdateFakeApp>& app) {
  try {
    runUpdateTask(app);
  } catch (const RestartRequested&) {
    return true;
  }
  return false;
}

TEST(UpdateTask, NoNewerReleaseShowsNothing) {
  auto app = std::make_shared<UpdateFakeApp>();
  EXPECT_FALSE(runTask(app));
  EXPECT_EQ(app->checks, 1);
  EXPECT_TRUE(app->dialogs.empty());
  EXPECT_TRUE(app->installed.empty());
}

TEST(UpdateTask, FailedCheckShowsNothing) {
  auto app = std::make_shared<UpdateFakeApp>();
  app->onCheck = [] { return Result<std::optional<UpdateRelease>>(fail("Could not connect to server")); };
  EXPECT_FALSE(runTask(app));
  EXPECT_TRUE(app->dialogs.empty());
  EXPECT_TRUE(app->installed.empty());
}

TEST(UpdateTask, OfferDialogCarriesTheReleaseAndTheNotes) {
  auto app = appOffering("Faster uploads.", Answer::Later);
  runTask(app);
  ASSERT_EQ(app->dialogs.size(), 1u);
  const auto& offer = app->dialogs[0];
  EXPECT_EQ(offer.title, "Update available");
  EXPECT_EQ(offer.kind, DialogKind::Info);
  EXPECT_EQ(offer.okLabel, "Install and restart");
  EXPECT_EQ(offer.cancelLabel, "Later");
  EXPECT_EQ(offer.message,
            "Velmora Desktop 0.2.0 is available (you have 0.1.1).\n\nFaster uploads.\n\n"
            "Install it now? The app will restart.");
}

TEST(UpdateTask, OfferWithoutNotesHasFourLineBreaks) {
  auto app = appOffering(std::nullopt, Answer::Later);
  runTask(app);
  ASSERT_EQ(app->dialogs.size(), 1u);
  EXPECT_EQ(
      app->dialogs[0].message,
      "Velmora Desktop 0.2.0 is available (you have 0.1.1).\n\n\n\nInstall it now? The app will restart.");
}

// Every way of not choosing "Install and restart" ends the task without installing or asking again.
TEST(UpdateTask, DecliningInAnyWayEndsTheTask) {
  for (auto answer : {Answer::Later, Answer::Close, Answer::DropCallback}) {
    SCOPED_TRACE(static_cast<int>(answer));
    auto app = appOffering("notes", answer);
    EXPECT_FALSE(runTask(app));
    EXPECT_EQ(app->dialogs.size(), 1u);
    EXPECT_TRUE(app->installed.empty());
    EXPECT_EQ(app->restarts, 0);
  }
}

TEST(UpdateTask, FailedWaitForTheAnswerEndsTheTaskSilently) {
  auto app = appOffering("notes", Answer::Accept);
  app->blockingJobsFail = true;
  EXPECT_FALSE(runTask(app));
  EXPECT_EQ(app->dialogs.size(), 1u);
  EXPECT_TRUE(app->installed.empty());
}

TEST(UpdateTask, AcceptedReleaseIsInstalledThenRestarts) {
  auto app = appOffering("notes", Answer::Accept);
  EXPECT_TRUE(runTask(app));
  ASSERT_EQ(app->installed.size(), 1u);
  EXPECT_EQ(app->installed[0].version, "0.2.0");
  EXPECT_EQ(app->installed[0].url, "https://updates.test/a.tar.gz");
  EXPECT_EQ(app->restarts, 1);
  EXPECT_EQ(app->dialogs.size(), 1u) << "no dialog after the offer on success";
}

TEST(UpdateTask, FailedInstallShowsTheFailureDialogAndDoesNotRestart) {
  auto app = appOffering("notes", Answer::Accept);
  app->onInstall = [](const UpdateRelease&) {
    return Result<void>(fail("`Download request failed with status: 404 Not Found`"));
  };
  EXPECT_FALSE(runTask(app));
  EXPECT_EQ(app->restarts, 0);
  ASSERT_EQ(app->dialogs.size(), 2u);
  const auto& failure = app->dialogs[1];
  EXPECT_EQ(failure.title, "Update failed");
  EXPECT_EQ(failure.kind, DialogKind::Error);
  EXPECT_FALSE(failure.okLabel.has_value());
  EXPECT_FALSE(failure.cancelLabel.has_value());
  EXPECT_EQ(failure.message,
            "The update could not be installed: `Download request failed with status: 404 Not Found`");
}

}  // namespace
}  // namespace vl
