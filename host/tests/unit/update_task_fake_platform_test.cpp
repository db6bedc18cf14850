// The update task over the shared fake platform: the order of the platform calls, and an offer dialog
// that the user answers (or that goes away) while the task waits on the pool for blocking work.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake/fake_backend.h"
#include "update_task.h"

namespace vl {
namespace {

using platform::UpdateRelease;
using platform::fake::FakeApp;
using platform::fake::Op;
using platform::fake::RestartRequested;

std::shared_ptr<FakeApp> appWithRelease() {
  auto app = std::make_shared<FakeApp>(*parseSemVer("0.1.1"));
  app->setUpdateCheck(std::optional<UpdateRelease>{UpdateRelease{"0.2.0", "Notes.", "https://u.test/a.tar.gz", "s"}});
  return app;
}

// Runs the task on a thread of its own, as the async runtime would; `ended` tells whether it restarted.
struct TaskThread {
  explicit TaskThread(std::shared_ptr<FakeApp> app)
      : thread([this, app] {
          try {
            runUpdateTask(app);
          } catch (const RestartRequested&) {
            restarted = true;
          }
        }) {}
  ~TaskThread() {
    if (thread.joinable()) thread.join();
  }
  void join() { thread.join(); }
  bool restarted = false;
  std::thread thread;
};

// Waits until the fake has shown `count` dialogs; the task shows them from its own thread.
bool waitForDialogs(const FakeApp& app, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.dialogs().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(UpdateTaskOnFakePlatform, AnswerArrivingLaterInstallsAndRestarts) {
  auto app = appWithRelease();
  TaskThread task(app);
  ASSERT_TRUE(waitForDialogs(*app, 1));
  app->answerDialog(true);
  task.join();
  EXPECT_TRUE(task.restarted);
  EXPECT_EQ(app->calls(), (std::vector<std::string>{"checkForUpdate", "showMessageDialog Update available",
                                                    "runBlockingJob", "installUpdate 0.2.0", "restartApp"}));
}

TEST(UpdateTaskOnFakePlatform, LaterAnsweredLaterEndsTheTask) {
  auto app = appWithRelease();
  TaskThread task(app);
  ASSERT_TRUE(waitForDialogs(*app, 1));
  app->answerDialog(false);
  task.join();
  EXPECT_FALSE(task.restarted);
  EXPECT_EQ(app->calls(),
            (std::vector<std::string>{"checkForUpdate", "showMessageDialog Update available", "runBlockingJob"}));
}

// The dialog goes away without an answer: the channel breaks and the waiting task reads it as "Later".
TEST(UpdateTaskOnFakePlatform, DialogEndedWithoutAnswerEndsTheTask) {
  auto app = appWithRelease();
  TaskThread task(app);
  ASSERT_TRUE(waitForDialogs(*app, 1));
  app->dropDialogs();
  task.join();
  EXPECT_FALSE(task.restarted);
  EXPECT_EQ(app->calls().size(), 3u);
}

// The failure dialog is shown and left open: the task ends without waiting for it.
TEST(UpdateTaskOnFakePlatform, FailureDialogIsNotAwaited) {
  auto app = appWithRelease();
  app->queueDialogAnswer(true);
  app->failOperation(Op::InstallUpdate, "The signature verification failed");
  TaskThread task(app);
  task.join();
  EXPECT_FALSE(task.restarted);
  ASSERT_EQ(app->dialogs().size(), 2u);
  EXPECT_EQ(app->dialogs()[1].title, "Update failed");
  EXPECT_EQ(app->dialogs()[1].message, "The update could not be installed: The signature verification failed");
  EXPECT_EQ(app->calls().back(), "showMessageDialog Update failed");
}

TEST(UpdateTaskOnFakePlatform, FailedCheckCallsNothingElse) {
  auto app = appWithRelease();
  app->failOperation(Op::CheckForUpdate, "Could not resolve host");
  runUpdateTask(app);
  EXPECT_EQ(app->calls(), (std::vector<std::string>{"checkForUpdate"}));
  EXPECT_TRUE(app->dialogs().empty());
}

}  // namespace
}  // namespace vl
