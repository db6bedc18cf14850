/*
 * Installs signed releases from canned HTTP answers into a temporary folder and looks at the disk
 * afterwards. A test publishes a manifest and an archive in the shared transport, runs the update
 * task with the user accepting, then examines the dialogs, the restart count and the files.
 * Success means that the current link names the new version folder; failure means a second dialog
 * and an installation equal to the snapshot taken beforehand. A test that changes the installed
 * layout first must take that snapshot again. The last test covers finding an installation from
 * the program's path.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "update/updater.h"
#include "update_fake_app.h"
#include "update_task.h"
#include "update_test_support.h"

namespace vl::update {
namespace {

using namespace vl::updatetest;
namespace fs = std::filesystem;

constexpr const char* kEndpoint = "https://updates.test/desktop/updates/latest.json";
// The manifest from publish() points here, so an installation needs answers for both addresses.
constexpr const char* kArchiveUrl = "https://updates.test/desktop/updates/velmora-desktop-0.2.0.tar.gz";

// A temporary installation of version 0.1.1 in the self-updating layout, an updater for it, and the
// real update task over an App that delegates to that updater. Each case runs with the archive unpacked
// in this process and in the update helper program.
class UpdaterInstall : public ::testing::TestWithParam<std::string> {
 protected:
  TempDir dir;
  MinisignKey key{dir.path() / "keys" / "release"};
  fs::path root = dir.path() / "opt" / "velmora-desktop";
  std::shared_ptr<TableTransport> transport = std::make_shared<TableTransport>();
  std::unique_ptr<Updater> updater;
  // State of the installation before the update, as the failure tests expect to find it again.
  std::map<std::string, std::string> before;

  void SetUp() override {
    writeFile(root / "versions/0.1.1/velmora-desktop", "#!/bin/sh\necho 0.1.1\n", fs::perms(0755));
    writeFile(root / "versions/0.1.1/web-extension/libvl-web-extension.so", "old extension");
    fs::create_directory_symlink("versions/0.1.1", root / "current");
    const std::string settings =
        R"({"endpoints":[")" + std::string(kEndpoint) + R"("],"pubkey":")" + key.pubkeySetting() + R"("})";
    // The transport is shared with the updater, so answers added later by a test are seen by it.
    auto made = makeUpdater(settings, *parseSemVer("0.1.1"), root / "versions/0.1.1/velmora-desktop",
                            transport, unpackerNamed(GetParam()));
    ASSERT_TRUE(made) << made.error().message;
    updater = std::move(*made);
    // Comes last, so that the snapshot holds the complete starting layout.
    before = snapshot(root);
  }

  // The smallest release these tests install: the program at the top of the archive, plus one
  // folder with a file. The program needs mode 0755, since a release whose program is not
  // executable is refused.
  static std::vector<ArchiveEntry> goodRelease() {
    return {
        fileEntry("velmora-desktop", "#!/bin/sh\necho 0.2.0\n", 0755),
        dirEntry("web-extension"),
        fileEntry("web-extension/libvl-web-extension.so", "new extension"),
    };
  }

  // Publishes `archive` (as served) with a signature made over `signed_` by `signer`.
  void publish(const std::string& served, const std::string& signedBytes, const MinisignKey& signer,
               bool legacy = false) {
    // The manifest's signature covers signedBytes while the archive address delivers served.
    // Passing the same string twice gives a good release; different strings imitate damage on the
    // way.
    transport->answer(
        kEndpoint, 200,
        R"({"version":"0.2.0","notes":"New.","pub_date":"2026-12-01T10:00:00Z","platforms":{"linux-x86_64":{"url":")" +
            std::string(kArchiveUrl) + R"(","signature":")" + signer.sign(signedBytes, legacy) + R"("}}})");
    transport->answer(kArchiveUrl, 200, served);
  }

  // Runs the update task over an App whose update operations are this updater's, the user accepting.
  std::unique_ptr<FakeApp> runAcceptedUpdate() { return runAcceptedUpdateOver(*updater); }

  // Expects the offer as the first dialog and the failure as the second. The ASSERT on the count
  // protects the indexing that follows it.
  void expectFailureDialogAndNothingChanged(const std::unique_ptr<FakeApp>& app,
                                            const std::string& description) {
    EXPECT_EQ(restarts(*app), 0);
    ASSERT_EQ(app->dialogs().size(), 2u);
    EXPECT_EQ(app->dialogs()[1].title, "Update failed");
    EXPECT_EQ(app->dialogs()[1].message, "The update could not be installed: " + description);
    EXPECT_EQ(snapshot(root), before) << "the installation must be byte for byte unchanged";
  }
};

TEST_P(UpdaterInstall, SignedReleaseIsInstalledAndTheRestartRequested) {
  // Both signature forms have to lead to the same installed result.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    if (legacy) {
      // Back to 0.1.1 for the second round.
      fs::remove(root / "current");
      // Together with removing versions/0.2.0 this undoes the first round. Otherwise the second
      // round would find the release already installed and unpack nothing.
      fs::create_directory_symlink("versions/0.1.1", root / "current");
      fs::remove_all(root / "versions/0.2.0");
    }
    // Makes the count of two requests below hold for one round by itself.
    transport->requests.clear();
    const auto archive = makeTarGz(goodRelease());
    publish(archive, archive, key, legacy);
    auto app = runAcceptedUpdate();
    EXPECT_EQ(restarts(*app), 1) << (app->dialogs().size() > 1 ? app->dialogs()[1].message : "");
    EXPECT_EQ(app->dialogs().size(), 1u);
    EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/0.2.0"));
    EXPECT_EQ(readFile(root / "current/velmora-desktop"), "#!/bin/sh\necho 0.2.0\n");
    EXPECT_EQ(readFile(root / "current/web-extension/libvl-web-extension.so"), "new extension");
    // The mode bits must survive unpacking, or the restart could not execute the program.
    EXPECT_NE(fs::status(root / "current/velmora-desktop").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // The version that is still running stays until the next update.
    EXPECT_EQ(readFile(root / "versions/0.1.1/velmora-desktop"), "#!/bin/sh\necho 0.1.1\n");
    // Nothing is left of the staging folders.
    std::vector<std::string> versions;
    for (const auto& e : fs::directory_iterator(root / "versions")) versions.push_back(e.path().filename());
    // directory_iterator gives no fixed order, so the names are sorted before comparing. An extra
    // name would be a leftover staging folder.
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::string>{"0.1.1", "0.2.0"}));
    // The first request is for the manifest, the second for the archive.
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(transport->requests[1].url, kArchiveUrl);
    EXPECT_EQ(transport->requests[1].accept, "application/octet-stream");
  }
}

// Packers may list a folder after the files in it, or write "./" names; both are ordinary archives.
TEST_P(UpdaterInstall, FolderEntriesInAnyOrderAndDotPrefixesAreAccepted) {
  // The library file comes before the entry for its folder, so unpacking has to create the folder
  // itself and then accept the later entry for it. The first entry names the top of the archive.
  const auto archive = makeTarGz({
      dirEntry("./"),
      fileEntry("./web-extension/libvl-web-extension.so", "new extension"),
      dirEntry("./web-extension/"),
      fileEntry("./velmora-desktop", "#!/bin/sh\necho 0.2.0\n", 0755),
  });
  publish(archive, archive, key);
  auto app = runAcceptedUpdate();
  EXPECT_EQ(restarts(*app), 1) << (app->dialogs().size() > 1 ? app->dialogs()[1].message : "");
  EXPECT_EQ(readFile(root / "current/web-extension/libvl-web-extension.so"), "new extension");
}

TEST_P(UpdaterInstall, VersionsBeforeThePreviousOneAreRemovedAfterASwitch) {
  // With 0.1.1 running and 0.2.0 about to be installed, 0.0.9 is neither the new version nor the
  // previous one, so the switch removes it.
  writeFile(root / "versions/0.0.9/velmora-desktop", "ancient", fs::perms(0755));
  before = snapshot(root);
  const auto archive = makeTarGz(goodRelease());
  publish(archive, archive, key);
  auto app = runAcceptedUpdate();
  EXPECT_EQ(restarts(*app), 1);
  EXPECT_FALSE(fs::exists(root / "versions/0.0.9"));
  EXPECT_TRUE(fs::exists(root / "versions/0.1.1/velmora-desktop"));
}

// The old program, started again before the restart, is offered the version it already installed:
// nothing is unpacked again and the restart starts the installed version.
TEST_P(UpdaterInstall, AlreadyInstalledReleaseOnlyRestarts) {
  // The updater from SetUp still takes itself for 0.1.1, so 0.2.0 is offered although current
  // already points to it.
  writeFile(root / "versions/0.2.0/velmora-desktop", "#!/bin/sh\necho 0.2.0\n", fs::perms(0755));
  fs::remove(root / "current");
  fs::create_directory_symlink("versions/0.2.0", root / "current");
  before = snapshot(root);
  // This archive holds a web-extension folder that the installed 0.2.0 lacks, so unpacking it
  // would show in the snapshot.
  const auto archive = makeTarGz(goodRelease());
  publish(archive, archive, key);
  auto app = runAcceptedUpdate();
  EXPECT_EQ(restarts(*app), 1) << (app->dialogs().size() > 1 ? app->dialogs()[1].message : "");
  EXPECT_EQ(snapshot(root), before);
}

TEST_P(UpdaterInstall, ArchiveNotFoundNamesTheStatus) {
  const auto archive = makeTarGz(goodRelease());
  publish(archive, archive, key);
  // Takes the place of the archive answer from publish(); the manifest stays, so the offer is made
  // and the download fails.
  transport->answer(kArchiveUrl, 404, "no such file");
  expectFailureDialogAndNothingChanged(runAcceptedUpdate(),
                                       "`Download request failed with status: 404 Not Found`");
}

TEST_P(UpdaterInstall, ReleaseSignedWithAnotherKeyIsRefused) {
  // The signature is correct for these very bytes, only made with another key. That gets its own
  // message, distinct from the one for damaged bytes.
  MinisignKey other(dir.path() / "keys" / "other");
  const auto archive = makeTarGz(goodRelease());
  publish(archive, archive, other);
  expectFailureDialogAndNothingChanged(
      runAcceptedUpdate(), "The signature was created with a different key than the one provided");
}

TEST_P(UpdaterInstall, TamperedOrTruncatedArchivesAreRefused) {
  const auto archive = makeTarGz(goodRelease());
  auto tampered = archive;
  // Flips a single bit in the middle byte, so a 0x41 there would become 0x61 and the length stays
  // the same.
  tampered[tampered.size() / 2] ^= 0x20;
  const std::pair<const char*, std::string> cases[] = {
      {"tampered", tampered},
      {"truncated", archive.substr(0, archive.size() - 7)},
      {"empty body", ""},
  };
  for (const auto& [name, served] : cases) {
    SCOPED_TRACE(name);
    // The signature always belongs to the intact archive; only the delivered bytes differ.
    publish(served, archive, key);
    expectFailureDialogAndNothingChanged(runAcceptedUpdate(), "The signature verification failed");
  }
}

// Signed archives whose entries would write outside the staging folder, or are not plain files and
// folders, fail as a whole and change nothing.
TEST_P(UpdaterInstall, HostileArchivesChangeNothing) {
  // Adds the entry behind a complete good release, so the program is present and the extra entry
  // is the reason for the refusal.
  auto withEntry = [](ArchiveEntry entry) {
    auto entries = goodRelease();
    entries.push_back(std::move(entry));
    return entries;
  };
  const std::string notPlain = "neither a file nor a folder";
  // The third value is a fragment expected in the failure message. web-extension/../../../escaped
  // goes one folder down and three up, so it ends two levels above the staging folder, just as
  // ../../escaped does.
  const std::tuple<const char*, std::vector<ArchiveEntry>, std::string> cases[] = {
      {"dot-dot path", withEntry(fileEntry("../../escaped", "x")), "leading outside"},
      {"dot-dot inside", withEntry(fileEntry("web-extension/../../../escaped", "x")), "leading outside"},
      {"absolute path", withEntry(fileEntry((fs::temp_directory_path() / "vl-escaped").string(), "x")),
       "absolute"},
      {"symlink outside", withEntry(symlinkEntry("link", "/etc/passwd")), notPlain},
      {"symlink inside", withEntry(symlinkEntry("link", "velmora-desktop")), notPlain},
      {"hardlink outside", withEntry(hardlinkEntry("hard", "/etc/passwd")), notPlain},
      {"character device", withEntry(specialEntry("dev", AE_IFCHR)), notPlain},
      {"fifo", withEntry(specialEntry("pipe", AE_IFIFO)), notPlain},
      {"no program", std::vector<ArchiveEntry>{fileEntry("README", "no program here")},
       "does not contain the program"},
      {"program not executable", std::vector<ArchiveEntry>{fileEntry("velmora-desktop", "#!/bin/sh\n", 0644)},
       "is not executable"},
  };
  for (const auto& [name, entries, reason] : cases) {
    SCOPED_TRACE(name);
    const auto archive = makeTarGz(entries);
    ASSERT_FALSE(archive.empty());
    // Signed with the right key over the bytes served, so the refusal has to come from the
    // contents and not from the signature.
    publish(archive, archive, key);
    auto app = runAcceptedUpdate();
    EXPECT_EQ(restarts(*app), 0);
    ASSERT_EQ(app->dialogs().size(), 2u);
    EXPECT_EQ(app->dialogs()[1].title, "Update failed");
    EXPECT_NE(app->dialogs()[1].message.find(reason), std::string::npos) << app->dialogs()[1].message;
    EXPECT_EQ(snapshot(root), before);
    // The snapshot covers root alone, so places outside it are looked at separately.
    EXPECT_FALSE(fs::exists(dir.path() / "escaped"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "vl-escaped"));
  }
}

TEST_P(UpdaterInstall, OlderReleaseIsNeverOffered) {
  // The manifest is well formed and the check succeeds, but 0.1.0 is below the running 0.1.1. The
  // user therefore sees no dialog at all, not even a failure.
  transport->answer(kEndpoint, 200,
                    R"({"version":"0.1.0","url":")" + std::string(kArchiveUrl) + R"(","signature":"c2ln"})");
  auto app = runAcceptedUpdate();
  EXPECT_TRUE(app->dialogs().empty());
  EXPECT_TRUE(app->installed().empty());
  EXPECT_EQ(snapshot(root), before);
}

// The restart replaces the process with the program "current" names, not with the running file.
TEST_P(UpdaterInstall, RestartStartsTheCurrentProgram) {
  const auto marker = dir.path() / "started";
  // This script records its version, its own path and its argument count. The 0.1.1 script writes
  // no such file, so the marker proves which program was started.
  writeFile(root / "versions/0.2.0/velmora-desktop",
            "#!/bin/sh\necho \"0.2.0 $0 $#\" > " + shellQuote(marker.string()) + "\n", fs::perms(0755));
  fs::remove(root / "current");
  fs::create_directory_symlink("versions/0.2.0", root / "current");
  // restart() replaces the calling process, so it runs in a child; in the test process it would
  // end the whole test run.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) updater->restart();  // never returns
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Tells a normal exit from death by a signal, in which case WEXITSTATUS would have no meaning.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A script sees the path it was started through as $0: the "current" link, with no arguments.
  EXPECT_EQ(readFile(marker), "0.2.0 " + (root / "current/velmora-desktop").string() + " 0\n");
}

// Here the parameter selects the unpacker alone, because the transport is the table in both cases.
INSTANTIATE_TEST_SUITE_P(IoKinds, UpdaterInstall, ::testing::ValuesIn(kIoKinds),
                         [](const auto& info) { return info.param; });

TEST(UpdaterInstallation, IsFoundFromTheProgramPathOnlyInTheUpdatableLayout) {
  TempDir dir;
  const auto root = dir.path() / "velmora-desktop";
  writeFile(root / "versions/0.1.1/velmora-desktop", "x", fs::perms(0755));
  fs::create_directory_symlink("versions/0.1.1", root / "current");
  // The installation root is the folder three levels above the program file: past 0.1.1 and
  // versions.
  auto found = findInstallation(root / "versions/0.1.1/velmora-desktop");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->root, root);
  // The path goes through the link and not through a version folder, so it stays right after a
  // switch.
  EXPECT_EQ(found->currentProgram(), root / "current/velmora-desktop");
  EXPECT_FALSE(findInstallation(dir.path() / "build/host/velmora-desktop"));
  // Depth and file name match the layout here, but the folder is not called versions.
  EXPECT_FALSE(findInstallation(root / "elsewhere/0.1.1/velmora-desktop"));
}

}  // namespace
}  // namespace vl::update
