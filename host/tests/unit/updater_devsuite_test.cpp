// The whole update path over real HTTP: scripts/release.sh publishes a signed release into the data
// folder of a real devsuite on a free loopback port, and the updater, with its libcurl transport,
// checks, downloads, verifies and installs it into a temporary installation. Each case runs with the
// transport and the unpacking in this process and, as in the host, in the update helper program.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "update/updater.h"
#include "update_fake_app.h"
#include "update_task.h"
#include "update_test_support.h"

namespace vl::update {
namespace {

using namespace vl::updatetest;
namespace fs = std::filesystem;

// The build folder is three levels above this test program (<build>/host/tests/host_unit_tests).
fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path(); }

// Takes everything after the first "=" on the cache line, so
// "CMAKE_HOME_DIRECTORY:INTERNAL=/src/app" gives "/src/app". A cache file that cannot be opened
// ends the loop at once and gives the same nullopt as a missing entry.
std::optional<fs::path> sourceDir() {
  std::ifstream cache(buildDir() / "CMakeCache.txt");
  std::string line;
  while (std::getline(cache, line))
    if (line.starts_with("CMAKE_HOME_DIRECTORY:INTERNAL=")) return fs::path(line.substr(line.find('=') + 1));
  return std::nullopt;
}

// The port field stays zero, so bind lets the kernel pick a free port and getsockname reads it
// back, in network byte order. The socket is closed before returning because devsuite has to bind
// that port itself. A result of 0 means failure, which SetUp asserts against.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// A devsuite process, stopped (by its process id) when the object goes away.
class Devsuite {
 public:
  // Starts the program with stdout and stderr both going into one pipe, whose read end the parent
  // keeps for waitReady. If pipe fails, both members stay -1 and the destructor has nothing to
  // stop or close.
  Devsuite(const fs::path& binary, const fs::path& dataDir, int port) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    // The child continues past execl only when the program could not be started. It then leaves
    // with _exit, which skips the exit handlers and stdio buffers copied from the test process.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      const std::string portText = std::to_string(port);
      ::execl(binary.c_str(), "devsuite", "--data-dir", dataDir.c_str(), "--port", portText.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = out[0];
  }
  // The pid_ check matters: kill with -1 would signal every process this user may signal. waitpid
  // reaps the child, so the server is really gone when the destructor returns, which the
  // unreachable-server case depends on.
  ~Devsuite() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  // A copy would signal the same process and close the same descriptor a second time.
  Devsuite(const Devsuite&) = delete;
  Devsuite& operator=(const Devsuite&) = delete;

  // Reads its output until the ready line; false when it exits or stays silent for long.
  bool waitReady(std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{output_, POLLIN, 0};
      // A timeout or a poll error goes back to the deadline check, so a silent server is noticed
      // at most about half a second after the 30 seconds are over.
      if (::poll(&p, 1, 500) <= 0) continue;
      char buffer[512];
      auto n = ::read(output_, buffer, sizeof buffer);
      // Zero is end of file. The constructor closed the parent's write end, otherwise the pipe
      // would stay open after the child exits and this loop would run to the deadline.
      if (n <= 0) return false;
      seen.append(buffer, static_cast<std::size_t>(n));
      // Searches all the text so far and not just this buffer, because the ready line may be split
      // over two reads.
      if (seen.find("devsuite listening on") != std::string::npos) return true;
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

class UpdaterOverDevsuite : public ::testing::TestWithParam<std::string> {
 protected:
  // An ASSERT or a skip returns from here at once, and GoogleTest then does not run the test body.
  // The bodies can therefore rely on a ready server and a non-null updater.
  void SetUp() override {
    devsuiteBinary = buildDir() / "devsuite/devsuite";
    if (!fs::exists(devsuiteBinary))
      GTEST_SKIP() << "this build has no devsuite program (a unit-test-only build)";
    auto source = sourceDir();
    ASSERT_TRUE(source) << "no CMakeCache.txt beside the tests";
    releaseScript = *source / "scripts/release.sh";
    port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    fs::create_directories(dir.path() / "data");
    devsuite = std::make_unique<Devsuite>(devsuiteBinary, dir.path() / "data", port);
    std::string seen;
    ASSERT_TRUE(devsuite->waitReady(seen)) << seen;

    writeFile(root / "versions/0.1.1/velmora-desktop", "#!/bin/sh\necho 0.1.1\n", fs::perms(0755));
    // The link target is relative, so it resolves from the folder holding the link, here root. The
    // install test reads the link back in the same form, "versions/0.2.0".
    fs::create_directory_symlink("versions/0.1.1", root / "current");
    endpoint = base() + "/latest.json";
    const std::string settings =
        R"({"endpoints":[")" + endpoint + R"("],"pubkey":")" + key.pubkeySetting() + R"("})";
    auto made =
        makeUpdater(settings, *parseSemVer("0.1.1"), root / "versions/0.1.1/velmora-desktop",
                    transportNamed(GetParam(), /*allowLoopbackHttp=*/true), unpackerNamed(GetParam()));
    ASSERT_TRUE(made) << made.error().message;
    options = (*made)->options();
    options.allowLoopbackHttp = true;
    updater = std::make_unique<Updater>(options);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/desktop/updates"; }

  // Publishes version 0.2.0 the way a publisher does, with a fake build of the program.
  void publish() {
    const auto build = dir.path() / "build";
    writeFile(build / "host/velmora-desktop", "#!/bin/sh\necho 0.2.0\n", fs::perms(0755));
    writeFile(build / "host/velmora-update-helper", "#!/bin/sh\necho helper 0.2.0\n", fs::perms(0755));
    writeFile(build / "host/web-extension/libvelmora-bridge.so", "extension 0.2.0");
    // The assignments before the script path become its environment. The output folder
    // data/updates is what the server offers under base(), and the public key matches the one in
    // the updater's settings. Only stdout is discarded, so the script's errors still show in the
    // test log.
    const std::string command =
        "VL_RELEASE_KEY=" + shellQuote((dir.path() / "key/key.sec").string()) +
        " VL_RELEASE_BUILD_DIR=" + shellQuote(build.string()) +
        " VL_RELEASE_OUT=" + shellQuote((dir.path() / "data/updates").string()) +
        " VL_RELEASE_BASE_URL=" + base() +
        " VL_RELEASE_VERSION=0.2.0 VL_RELEASE_NOTES='Faster uploads.' VL_RELEASE_PUBKEY=" +
        key.pubkeySetting() + " " + shellQuote(releaseScript.string()) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::unique_ptr<FakeApp> runAcceptedUpdate() { return runAcceptedUpdateOver(*updater); }

  // Declaration order matters: key and root are initialised from dir, so dir comes first.
  // Destruction runs backwards, so the server process is stopped before dir goes away.
  TempDir dir;
  MinisignKey key{dir.path() / "key"};
  fs::path root = dir.path() / "opt/velmora-desktop";
  fs::path devsuiteBinary, releaseScript;
  int port = 0;
  std::unique_ptr<Devsuite> devsuite;
  std::string endpoint;
  UpdaterOptions options;
  std::unique_ptr<Updater> updater;
};

// A server that answers but has no manifest must give a successful result holding an empty
// optional, unlike the unreachable server below, which gives an error.
TEST_P(UpdaterOverDevsuite, NothingPublishedMeansNoUpdate) {
  auto result = updater->check();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_FALSE(result->has_value());
}

TEST_P(UpdaterOverDevsuite, PublishedReleaseIsOfferedInstalledAndRestarted) {
  publish();
  auto app = runAcceptedUpdate();
  // One dialog means only the offer was shown. A second one would be the failure report, so its
  // text is printed to explain a failed assertion.
  ASSERT_EQ(app->dialogs().size(), 1u) << (app->dialogs().size() > 1 ? app->dialogs()[1].message : "");
  EXPECT_EQ(app->dialogs()[0].message,
            "Velmora Desktop 0.2.0 is available (you have 0.1.1).\n\nFaster uploads.\n\nInstall it now? The "
            "app will restart.");
  EXPECT_EQ(restarts(*app), 1);
  EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions/0.2.0"));
  EXPECT_EQ(readFile(root / "current/velmora-desktop"), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_EQ(readFile(root / "current/web-extension/libvelmora-bridge.so"), "extension 0.2.0");
  // The new version updates itself with its own helper, so the release carries it.
  EXPECT_EQ(readFile(root / "current/velmora-update-helper"), "#!/bin/sh\necho helper 0.2.0\n");
}

TEST_P(UpdaterOverDevsuite, MissingArchiveShowsTheStatusAndChangesNothing) {
  publish();
  const auto manifestPath = dir.path() / "data/updates/latest.json";
  auto manifest = readFile(manifestPath);
  const auto at = manifest.find("velmora-desktop-0.2.0-linux-x86_64.tar.gz");
  ASSERT_NE(at, std::string::npos);
  // Only the file name in the manifest changes, to "missing-desktop-0.2.0-linux-x86_64.tar.gz".
  // The version is untouched, so the update is still offered and the failure comes at the
  // download.
  manifest.replace(at, 7, "missing");
  writeFile(manifestPath, manifest);
  const auto before = snapshot(root);
  auto app = runAcceptedUpdate();
  EXPECT_EQ(restarts(*app), 0);
  ASSERT_EQ(app->dialogs().size(), 2u);
  EXPECT_EQ(app->dialogs()[1].message,
            "The update could not be installed: `Download request failed with status: 404 Not Found`");
  EXPECT_EQ(snapshot(root), before);
}

// Published files are the plain files of <data-dir>/updates/ and nothing else.
TEST_P(UpdaterOverDevsuite, UpdateServerNeverServesOutsideItsFolder) {
  const auto updates = dir.path() / "data/updates";
  writeFile(updates / "notes.txt", "published");
  writeFile(updates / ".hidden", "not published");
  writeFile(dir.path() / "data/secret.txt", "secret");
  // The target resolves to the existing data/secret.txt, so a 404 for the link cannot be blamed on
  // a dangling link.
  fs::create_symlink("../secret.txt", updates / "link.txt");
  auto transport = transportNamed(GetParam(), /*allowLoopbackHttp=*/true);
  // Fetching a published file first shows that the address and transport work, so the 404 answers
  // below have to come from the names.
  auto published = transport->get(base() + "/notes.txt", "application/octet-stream", 1 << 20);
  ASSERT_TRUE(published) << published.error().message;
  EXPECT_EQ(published->status, 200);
  EXPECT_EQ(published->body, "published");
  // "%2F" stands for "/" and "%2e" for ".", so "..%2Fsecret.txt" would decode to "../secret.txt",
  // the file beside the updates folder. The empty name asks for the folder itself.
  for (const char* name : {"link.txt", ".hidden", "..%2Fsecret.txt", "%2e%2e%2fsecret.txt",
                           "%2E%2E/secret.txt", "..%2F..%2Fdata%2Fsecret.txt", "", "missing.tar.gz"}) {
    auto answer = transport->get(base() + "/" + name, "application/octet-stream", 1 << 20);
    // The transport returns a 404 as an ordinary answer with a status; an error here would mean
    // that the request itself failed.
    ASSERT_TRUE(answer) << name << ": " << answer.error().message;
    EXPECT_EQ(answer->status, 404) << name;
    EXPECT_EQ(answer->body.find("secret"), std::string::npos) << name;
  }
}

TEST_P(UpdaterOverDevsuite, UnreachableServerIsAFailedCheck) {
  // Returns only after the process has been reaped, so nothing of it is left to answer the check.
  devsuite.reset();
  auto result = updater->check();
  EXPECT_FALSE(result);
}

// The parameter doubles as the test name suffix, so each value has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(IoKinds, UpdaterOverDevsuite, ::testing::ValuesIn(kIoKinds),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vl::update
