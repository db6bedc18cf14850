// The devsuite program as make run and the browser tests start it: flags, the ready line, the assembled
// site, signals, a taken port, and seeding twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "db.h"
#include "settings.h"
#include "test_support.h"

namespace vl::devsuite {
namespace {

using nlohmann::json;
using testing::TempDir;

// A child process whose stdout and stderr are read together.
class Process {
 public:
  // Forks and runs the binary with its stdout and stderr on one pipe, of which the parent keeps
  // the read end. Entries in env have the form NAME=value and are added to the inherited
  // environment. Both vectors are taken by value because execv and putenv want writable char
  // pointers.
  Process(std::vector<std::string> args, std::vector<std::string> env = {}) {
    int fds[2];
    // Both ends close on exec, so the started program holds just the two dup2 copies, which do not
    // carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      // putenv stores the pointer itself, so the loop goes by reference: the strings must still
      // exist when execv runs.
      for (auto& e : env) putenv(e.data());
      std::string binary = VL_DEVSUITE_BINARY;
      std::vector<char*> argv;
      argv.push_back(binary.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(VL_DEVSUITE_BINARY, argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
      // from the test process, and finish() then gives 127.
      _exit(127);
    }
    // A read reports end of output only once every write end is closed. If the parent kept its
    // own, draining in finish() would run into the time limit.
    close(fds[1]);
    out_ = fds[0];
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    // A failed ASSERT can leave a test before finish(), so the child is killed and reaped here.
    // After finish() the pid is already reaped and may belong to another process, hence exited_.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Reads until the output contains text, the process closes its output, or 20 s pass.
  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text) == std::string::npos) {
      // Worked out anew on each turn, so a process that keeps writing cannot stretch the 20 s.
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return output_.find(text) != std::string::npos;
      // Output is kept across calls, so text split over two reads is still found, and text that
      // arrived earlier matches at once.
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Sends sig (or nothing) and gives the exit code, -1 when the process did not exit normally.
  int finish(int sig = 0) {
    // With sig 0 the process is expected to end by itself, as it does when it refuses its
    // arguments.
    if (sig) kill(pid_, sig);
    // The text is one the program is not expected to print, so reading goes on to the end of
    // output or the time limit. Reading comes before waitpid because a child blocked on a full
    // pipe would never exit.
    waitFor("\x01never");  // drain what is left
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    // Death by a signal gives -1, so a test that expects 0 after SIGTERM also shows that the
    // program handled the signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string output_;
};

// A port that is free right now on the site address.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroing leaves sin_port at 0, which makes bind pick an unused port; getsockname then tells
  // which. The port is not reserved after close, and 0 is returned when either call fails.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, kSiteAddress, &addr.sin_addr);
  socklen_t length = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// Each test gets a fresh fixture with its own data folder and port. Within a test both stay the
// same, so calling args() again describes a restart on the same data.
class ProcessTest : public ::testing::Test {
 protected:
  std::vector<std::string> args(bool seed = true) {
    std::vector<std::string> a = {"--data-dir", data.path().string(), "--port", std::to_string(port)};
    if (seed) a.emplace_back("--seed");
    return a;
  }
  // The newline is part of the text, so waitFor() succeeds only after the whole line has arrived.
  std::string readyLine() const {
    return "devsuite listening on http://127.0.0.1:" + std::to_string(port) + "\n";
  }
  httplib::Result signIn(const std::string& password) {
    httplib::Client c(kAuthAddress, port);
    return c.Post("/auth/v1/token?grant_type=password", {{"apikey", settings.anonKey}},
                  json({{"email", settings.demoEmail}, {"password", password}}).dump(), "application/json");
  }

  TempDir data;
  int port = freePort();
  Settings settings = profileSettings();
};

TEST_F(ProcessTest, PrintsOneReadyLineServesTheAssembledSiteAndStopsOnSigterm) {
  Process devsuite(args());
  ASSERT_TRUE(devsuite.waitFor(readyLine())) << devsuite.output();
  // Equality also rules out anything printed before the ready line.
  EXPECT_EQ(devsuite.output(), readyLine());

  httplib::Client site(kSiteAddress, port);
  struct Case {
    const char* path;
    const char* type;
    // Offset of the file signature in the body. A WebP file starts with "RIFF" and a four-byte
    // size, so "WEBP" stands at 8.
    std::size_t magicAt;
    const char* magic;
  } cases[] = {
      {"/desktop/", "text/html; charset=utf-8", 0, "<!"},
      {"/favicon.svg", "image/svg+xml", 0, "<svg"},
      {"/fonts/Inter-latin.woff2", "font/woff2", 0, "wOF2"},
      {"/fonts/InterTight-latin.woff2", "font/woff2", 0, "wOF2"},
      {"/media/beach-poster.webp", "image/webp", 8, "WEBP"},
      {"/signup/", "text/html; charset=utf-8", 0, "<!"},
      {"/app/", "text/html; charset=utf-8", 0, "<!"},
      {"/assets/vl-apps.js?v=desktop1", "text/javascript; charset=utf-8", 0, "//"},
  };
  for (const auto& c : cases) {
    auto res = site.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res->body.compare(c.magicAt, std::string(c.magic).size(), c.magic), 0) << c.path;
  }
  EXPECT_EQ(site.Get("/desktop/nothing-here.js")->status, 404);

  auto res = signIn(settings.demoPassword);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto token = json::parse(res->body)["access_token"].get<std::string>();

  // finish() reads the remaining output, so the searches below also cover what is printed during
  // shutdown.
  EXPECT_EQ(devsuite.finish(SIGTERM), 0);
  // Nothing secret was written to the output on the way.
  EXPECT_EQ(devsuite.output().find(settings.demoPassword), std::string::npos);
  EXPECT_EQ(devsuite.output().find(token), std::string::npos);
}

TEST_F(ProcessTest, StopsCleanlyOnSigint) {
  Process devsuite(args(false));
  ASSERT_TRUE(devsuite.waitFor(readyLine())) << devsuite.output();
  EXPECT_EQ(devsuite.finish(SIGINT), 0);
}

TEST_F(ProcessTest, ATakenPortFailsClearly) {
  Process first(args());
  ASSERT_TRUE(first.waitFor(readyLine())) << first.output();
  // A separate data folder leaves the port as the only thing the two processes share.
  TempDir otherData;
  Process second({"--data-dir", otherData.path().string(), "--port", std::to_string(port)});
  EXPECT_EQ(second.finish(), 1);
  EXPECT_NE(second.output().find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << second.output();
  EXPECT_EQ(second.output().find("listening on"), std::string::npos);
  EXPECT_EQ(first.finish(SIGTERM), 0);
}

TEST_F(ProcessTest, SeedingTwiceChangesNothing) {
  std::string demoId;
  {
    Process devsuite(args());
    ASSERT_TRUE(devsuite.waitFor(readyLine())) << devsuite.output();
    auto res = signIn(settings.demoPassword);
    ASSERT_TRUE(res);
    demoId = json::parse(res->body)["user"]["id"];
    ASSERT_EQ(devsuite.finish(SIGTERM), 0);
  }
  Process again(args());
  ASSERT_TRUE(again.waitFor(readyLine())) << again.output();
  auto res = signIn(settings.demoPassword);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // The same id shows that the second seeding kept the user instead of creating it again.
  EXPECT_EQ(json::parse(res->body)["user"]["id"], demoId);
  // The process has ended before the test opens its database file.
  ASSERT_EQ(again.finish(SIGTERM), 0);

  auto db = Db::open(data.path() / "devsuite.sqlite3");
  ASSERT_TRUE(db) << db.error().message;
  auto st = (*db)->prepare("SELECT count(*) FROM auth_users");
  ASSERT_TRUE(st) << st.error().message;
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->int64(0), 2);
}

TEST_F(ProcessTest, SeedsGeneratedFoldersOnceAtTheTopOfTheDemoDrive) {
  auto withFolders = args();
  for (const char* folder : {"Big=3000", "Small=3"}) {
    withFolders.emplace_back("--seed-folder");
    withFolders.emplace_back(folder);
  }
  for (int start = 0; start < 2; ++start) {
    Process devsuite(withFolders);
    ASSERT_TRUE(devsuite.waitFor(readyLine())) << devsuite.output();
    ASSERT_EQ(devsuite.finish(SIGTERM), 0);
  }
  auto db = Db::open(data.path() / "devsuite.sqlite3");
  ASSERT_TRUE(db) << db.error().message;
  // Grouping by id keeps two folders of the same name apart: a second "Big" would add a row
  // instead of being summed into 6000. Because of the inner join, a folder without children would
  // be missing from the result.
  auto st = (*db)->prepare(
      "SELECT f.name, count(c.id) FROM drive_nodes f JOIN drive_nodes c ON c.parent_id = f.id "
      "WHERE f.parent_id IS NULL AND f.name IN ('Big', 'Small') GROUP BY f.id ORDER BY f.name");
  ASSERT_TRUE(st) << st.error().message;
  std::vector<std::pair<std::string, std::int64_t>> counts;
  while (st->step().value()) counts.emplace_back(st->text(0), st->int64(1));
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, std::int64_t>>{{"Big", 3000}, {"Small", 3}}));
}

TEST_F(ProcessTest, AccessTokenLifetimeComesFromTheEnvironment) {
  Process devsuite(args(), {"VL_DEVSUITE_ACCESS_TTL=5"});
  ASSERT_TRUE(devsuite.waitFor(readyLine())) << devsuite.output();
  auto res = signIn(settings.demoPassword);
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["expires_in"], 5);
  EXPECT_EQ(devsuite.finish(SIGTERM), 0);
}

TEST_F(ProcessTest, BadArgumentsAreRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    // A fragment that may stand anywhere in the output. "..=5" has a valid NAME=COUNT form, so its
    // refusal is expected later, when the folder is created.
    const char* message;
  } cases[] = {
      {{"--port", "9"}, {}, "--data-dir is required"},
      {{"--data-dir", data.path().string(), "--port", "http"}, {}, "--port must be a number"},
      {{"--data-dir", data.path().string(), "--port", "70000"}, {}, "--port must be a number"},
      {{"--data-dir", data.path().string(), "--verbose"}, {}, "unknown argument '--verbose'"},
      {{"--data-dir"}, {}, "--data-dir needs a value"},
      {{"--data-dir", data.path().string()},
       {"VL_DEVSUITE_ACCESS_TTL=soon"},
       "VL_DEVSUITE_ACCESS_TTL must be"},
      {{"--data-dir", data.path().string()},
       {"VL_DEVSUITE_REFRESH_REUSE=-1"},
       "VL_DEVSUITE_REFRESH_REUSE must be a number of seconds of at least 0"},
      {{"--data-dir", data.path().string()},
       {"VL_DEVSUITE_UPLOAD_MAX_AGE=0"},
       "VL_DEVSUITE_UPLOAD_MAX_AGE must be a number of seconds of at least 1"},
      {{"--data-dir", data.path().string(), "--site-dir", "/nonexistent-site"}, {}, "does not exist"},
      {{"--data-dir", data.path().string(), "--seed-folder", "Big=10"}, {}, "needs --seed"},
      {{"--data-dir", data.path().string(), "--seed", "--seed-folder", "Big"}, {}, "NAME=COUNT"},
      {{"--data-dir", data.path().string(), "--seed", "--seed-folder", "Big=0"}, {}, "NAME=COUNT"},
      {{"--data-dir", data.path().string(), "--seed", "--seed-folder", "Big=ten"}, {}, "NAME=COUNT"},
      {{"--data-dir", data.path().string(), "--seed", "--seed-folder", "=5"}, {}, "NAME=COUNT"},
      {{"--data-dir", data.path().string(), "--seed", "--seed-folder", "Big=1000001"}, {}, "NAME=COUNT"},
      {{"--data-dir", data.path().string(), "--seed", "--seed-folder", "..=5"},
       {},
       "cannot create the folder"},
  };
  for (const auto& c : cases) {
    Process devsuite(c.args, c.env);
    int code = devsuite.finish();
    // Any nonzero code passes, even 127 from a failed start, so the message check below is what
    // ties the refusal to its cause.
    EXPECT_NE(code, 0) << c.message;
    EXPECT_NE(devsuite.output().find(c.message), std::string::npos) << devsuite.output();
  }
}

}  // namespace
}  // namespace vl::devsuite
