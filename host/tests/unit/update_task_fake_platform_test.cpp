// The update task on a thread of its own over the shared fake platform: the order of the platform
// calls, and an offer dialog that the user answers (or that goes away) while the task waits on the
// pool for blocking work.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "update_fake_app.h"

namespace vl {
namespace {

using platform::UpdateRelease;
using platform::fake::Op;
using namespace updatetest;

void offerNextVersion(FakeApp& app) {
  app.setUpdateCheck(
      std::optional<UpdateRelease>{UpdateRelease{nextVersion(), "Notes.", "https://u.test/a.tar.gz", "s"}});
}

// Runs the task on a thread of its own, as the async runtime would; `restarted` tells how it ended.
struct TaskThread {
  explicit TaskThread(FakeApp& app) : thread([this, &app] { restarted = runTaskToItsEnd(app); }) {}
  ~TaskThread() {
    if (thread.joinable()) thread.join();
  }
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;
  void join() { thread.join(); }
  bool restarted = false;
  std::thread thread;
};

// Waits until the task, on its own thread, has made `count` platform calls.
bool waitForCalls(const FakeApp& app, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.calls().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The answer arrives while the task waits: only accepting goes on to install and restart.
TEST(UpdateTaskOnFakePlatform, AnswerArrivingLaterDecidesTheRest) {
  const std::vector<std::string> offered{"checkForUpdate", "showMessageDialog Update available",
                                         "runBlockingJob"};
  struct Case {
    DialogEnd end;
    std::vector<std::string> after;  // the calls after the offer
    bool restarts;
  } cases[] = {
      {DialogEnd::Accept,
       {"dialog Update available: Install and restart", "installUpdate " + nextVersion(), "restartApp"},
       true},
      {DialogEnd::Later, {"dialog Update available: Later"}, false},
      {DialogEnd::Close, {"dialog Update available: closed"}, false},
      // The channel breaks and the waiting task reads it as "Later".
      {DialogEnd::NoAnswer, {"dialog Update available: no answer"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after.front());
    FakeApp app(projectVersion());
    offerNextVersion(app);
    TaskThread task(app);
    ASSERT_TRUE(waitForCalls(app, offered.size())) << "the task is not waiting for the answer";
    app.endDialog(c.end);
    task.join();
    EXPECT_EQ(task.restarted, c.restarts);
    auto expected = offered;
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(app.calls(), expected);
  }
}

// The failure dialog is shown and left open: the task ends without waiting for it.
TEST(UpdateTaskOnFakePlatform, FailureDialogIsNotAwaited) {
  FakeApp app(projectVersion());
  offerNextVersion(app);
  app.queueDialogEnd(DialogEnd::Accept);
  app.failOperation(Op::InstallUpdate, "The signature verification failed");
  TaskThread task(app);
  task.join();
  EXPECT_FALSE(task.restarted);
  ASSERT_EQ(app.dialogs().size(), 2u);
  EXPECT_EQ(app.dialogs()[1].title, "Update failed");
  EXPECT_EQ(app.dialogs()[1].message, "The update could not be installed: The signature verification failed");
  EXPECT_EQ(app.calls().back(), "showMessageDialog Update failed");
}

TEST(UpdateTaskOnFakePlatform, FailedCheckCallsNothingElse) {
  FakeApp app(projectVersion());
  offerNextVersion(app);
  app.failOperation(Op::CheckForUpdate, "Could not resolve host");
  runUpdateTask(app.handle());
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"checkForUpdate"}));
  EXPECT_TRUE(app.dialogs().empty());
}

}  // namespace
}  // namespace vl
