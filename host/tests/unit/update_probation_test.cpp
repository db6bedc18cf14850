// The installation's side of start-failure rollback: the probation note an update leaves, its end once
// the page loaded, the launcher's rollback notice told once, the rolled-back version not offered again,
// and a restart that goes through the launcher.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "update/probation.h"
#include "update/updater.h"
#include "update_fake_app.h"
#include "update_task.h"
#include "update_test_support.h"

namespace vl::update {
namespace {

using namespace vl::updatetest;
namespace fs = std::filesystem;

constexpr const char* kEndpoint = "https://updates.test/desktop/updates/latest.json";
constexpr const char* kArchiveUrl = "https://updates.test/desktop/updates/velmora-desktop.tar.gz";

// Gives each test a fresh installation in a temporary folder, with two versions in place and
// "current" pointing at 0.1.1. Members are initialised in the order they are declared, so dir has
// to stay ahead of key and root, which take their paths from it, and root ahead of installation.
class Probation : public ::testing::Test {
 protected:
  TempDir dir;
  MinisignKey key{dir.path() / "keys"};
  fs::path root = dir.path() / "opt" / "velmora-desktop";
  Installation installation{root};
  std::shared_ptr<TableTransport> transport = std::make_shared<TableTransport>();

  void SetUp() override {
    for (const char* version : {"0.1.1", "0.2.0"}) {
      writeFile(root / "versions" / version / "velmora-desktop", "#!/bin/sh\n", fs::perms(0755));
    }
    // The target is relative to the folder that holds the link, the same form the tests compare
    // with after an install.
    fs::create_directory_symlink("versions/0.1.1", root / "current");
  }

  // An updater for the program of `version`'s folder, the running version being `running`.
  std::unique_ptr<Updater> updaterFor(const std::string& version, const std::string& running = "0.1.1") {
    const std::string settings =
        R"({"endpoints":[")" + std::string(kEndpoint) + R"("],"pubkey":")" + key.pubkeySetting() + R"("})";
    auto made = makeUpdater(settings, *parseSemVer(running), root / "versions" / version / "velmora-desktop",
                            transport, unpackTarGz);
    EXPECT_TRUE(made);
    return std::move(*made);
  }

  // The table holds one answer for each address, so a second call replaces the first. A test can
  // move from 0.2.0 to 0.2.1 this way with the same updater.
  void offer(const std::string& version) {
    transport->answer(kEndpoint, 200,
                      R"({"version":")" + version + R"(","platforms":{"linux-x86_64":{"url":")" +
                          kArchiveUrl + R"(","signature":"c2ln"}}})");
  }

  // The text "(none)" keeps a missing file apart from one that exists but is empty.
  std::string note(const char* name) const {
    return fs::exists(root / name) ? readFile(root / name) : std::string("(none)");
  }
};

TEST_F(Probation, an_installed_update_is_on_probation_after_the_version_it_replaced) {
  // Plants the record of an earlier rollback, so that its absence at the end shows that the
  // install removed it.
  writeFile(root / "rolled-back", "failed=0.1.5\nrestored=0.1.1\n");
  const auto archive = makeTarGz({fileEntry("velmora-desktop", "#!/bin/sh\n", 0755)});
  ASSERT_TRUE(installVersion(installation, archive, "0.3.0", unpackTarGz));
  EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/0.3.0"));
  // The previous version is 0.1.1, where the link pointed before the install, and not 0.2.0, which
  // also lies in the versions folder. Failures are counted from zero for the new version.
  EXPECT_EQ(note("probation"), "version=0.3.0\nprevious=0.1.1\nfailures=0\n");
  EXPECT_EQ(note("rolled-back"), "(none)") << "an earlier rollback no longer applies";
}

TEST_F(Probation, a_failed_install_puts_nothing_on_probation) {
  // Without a velmora-desktop entry the install is refused, and the link and the note must both be
  // as they were before it.
  const auto archive = makeTarGz({fileEntry("not-the-program", "x")});
  ASSERT_FALSE(installVersion(installation, archive, "0.3.0", unpackTarGz));
  EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/0.1.1"));
  EXPECT_EQ(note("probation"), "(none)");
}

TEST_F(Probation, only_the_version_on_probation_leaves_it_when_its_page_loaded) {
  // Writes the note without an install: first the version on probation, then the one it replaced.
  ASSERT_TRUE(startProbation(installation, "0.2.0", "0.1.1"));
  // The previous version loading its page (a rollback already happened, say) changes nothing.
  updaterFor("0.1.1")->confirmStarted();
  EXPECT_EQ(note("probation"), "version=0.2.0\nprevious=0.1.1\nfailures=0\n");
  // Both updaters are told that 0.1.1 is running, the default of updaterFor. The different outcome
  // therefore comes from the version folder their program lies in, not from the running version.
  updaterFor("0.2.0")->confirmStarted();
  EXPECT_EQ(note("probation"), "(none)");
}

TEST_F(Probation, the_rollback_notice_is_told_once_and_only_by_the_version_put_back) {
  writeFile(root / "rollback-notice", "failed=0.2.0\nrestored=0.1.1\n");
  // The refused call must leave the notice where it is, or the updater of 0.1.1 would find nothing
  // to take below.
  EXPECT_FALSE(updaterFor("0.2.0")->takeRollbackNotice());
  auto updater = updaterFor("0.1.1");
  auto notice = updater->takeRollbackNotice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->failedVersion, "0.2.0");
  EXPECT_EQ(notice->restoredVersion, "0.1.1");
  EXPECT_FALSE(updater->takeRollbackNotice());
  // Telling the notice does not lose the fact: the same two lines are now in rolled-back, which
  // still keeps the failed version from being offered.
  EXPECT_EQ(note("rolled-back"), "failed=0.2.0\nrestored=0.1.1\n");
}

TEST_F(Probation, the_rolled_back_version_is_not_offered_again_but_a_later_one_is) {
  // The failed version must be held back both before the notice is told, when rollback-notice
  // exists, and afterwards, when rolled-back does. Each round tests one file alone.
  for (const char* name : {"rollback-notice", "rolled-back"}) {
    SCOPED_TRACE(name);
    // Both files go first, so that the second round cannot pass because of what the first one
    // left.
    fs::remove(root / "rollback-notice");
    fs::remove(root / "rolled-back");
    writeFile(root / name, "failed=0.2.0\nrestored=0.1.1\n");
    auto updater = updaterFor("0.1.1");
    offer("0.2.0");
    auto same = updater->check();
    ASSERT_TRUE(same) << same.error().message;
    // A version held back looks like having no update: the check succeeds with an empty optional
    // and reports no error.
    EXPECT_FALSE(same->has_value());
    // Only the failed version is blocked, so 0.2.1 gets through while the record of 0.2.0 is still
    // there.
    offer("0.2.1");
    auto later = updater->check();
    ASSERT_TRUE(later) << later.error().message;
    ASSERT_TRUE(later->has_value());
    EXPECT_EQ((*later)->version, "0.2.1");
  }
}

TEST_F(Probation, a_restart_goes_through_the_launcher_when_the_version_has_one) {
  auto updater = updaterFor("0.1.1");
  // The path goes through the current link and not through the 0.1.1 folder, so once an update has
  // moved the link, the same path starts the new version.
  EXPECT_EQ(updater->restartProgram(), root / "current/velmora-desktop");
  writeFile(root / "versions/0.1.1/velmora-desktop-launcher", "#!/bin/sh\n", fs::perms(0644));
  EXPECT_EQ(updater->restartProgram(), root / "current/velmora-desktop") << "a launcher that cannot run";
  fs::permissions(root / "versions/0.1.1/velmora-desktop-launcher", fs::perms(0755));
  // The same updater changes its answer after the mode goes from 0644 to 0755, so the launcher is
  // looked for at each call and not once at construction.
  EXPECT_EQ(updater->restartProgram(), root / "current/velmora-desktop-launcher");

  // A program outside an installation starts itself again.
  writeFile(dir.path() / "build/velmora-desktop", "#!/bin/sh\n", fs::perms(0755));
  const std::string settings =
      R"({"endpoints":[")" + std::string(kEndpoint) + R"("],"pubkey":")" + key.pubkeySetting() + R"("})";
  auto loose = makeUpdater(settings, *parseSemVer("0.1.1"), dir.path() / "build/velmora-desktop", transport,
                           unpackTarGz);
  ASSERT_TRUE(loose);
  EXPECT_EQ((*loose)->restartProgram(), dir.path() / "build/velmora-desktop");
}

// The update task tells the user about a rollback before it checks for updates, and does not wait for
// the dialog to be closed.
TEST(UpdateTaskRollback, the_user_is_told_which_version_failed_and_which_was_put_back) {
  FakeApp app(projectVersion());
  app.setRollbackNotice(platform::RollbackNotice{"0.2.0", "0.1.1"});
  EXPECT_FALSE(runTaskToItsEnd(app));
  const auto dialogs = app.dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Update undone");
  EXPECT_EQ(
      dialogs[0].message,
      "Velmora Desktop 0.2.0 could not start, twice in a row, so the version you had before, 0.1.1, was "
      "put back. 0.2.0 will not be offered again.");
  EXPECT_EQ(dialogs[0].kind, platform::DialogKind::Error);
  EXPECT_FALSE(dialogs[0].okLabel);
  // A wait for the user's answer would show up as runBlockingJob between these two calls.
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"showMessageDialog Update undone", "checkForUpdate"}))
      << "the check goes on after the notice";

  // The notice is told once: the next run shows no dialog.
  app.clearCalls();
  // The same app is run again, because a new one would have no notice and prove nothing. The calls
  // are cleared first since they add up over runs.
  EXPECT_FALSE(runTaskToItsEnd(app));
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"checkForUpdate"}));
}

}  // namespace
}  // namespace vl::update
