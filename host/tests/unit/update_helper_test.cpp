// The update helper program and the host's side of it, as real processes: what the helper answers over
// real HTTP and how it unpacks real archives, compared with the same work done in this process, and how
// the host reads a helper that is missing, crashes, fails or answers wrongly (stand-in programs), which
// is always a clear error and never a hang.
#include "update/update_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "loopback_server.h"
#include "update/update_helper_protocol.h"
#include "update_test_support.h"

namespace vl::update {
namespace {

using namespace vl::updatetest;
namespace fs = std::filesystem;

// Content-Length counts bytes, so bodies with NULs or line breaks pass intact; Connection: close
// ends the exchange after one answer.
std::string okResponse(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Three kilobytes in which every byte value occurs, line breaks and NULs included.
std::string binaryBody() {
  // 3072 is 12 times 256, so the full range of byte values repeats twelve times, and a transport
  // that stops at a NUL or converts line breaks changes the body.
  std::string body;
  for (int i = 0; i < 3072; ++i) body += static_cast<char>(i % 256);
  return body;
}

// Holds one loopback server and two transports, one working through the helper process and one in
// this process, so a test can send both the same request and compare the answers.
class HelperTransport : public ::testing::Test {
 protected:
  // The handler picks the answer by path alone. Paths it does not know get a 404 whose body, "not
  // found", matches its declared nine bytes.
  LoopbackServer server{[](const std::string& path) -> std::string {
    if (path == "/binary") return okResponse(binaryBody());
    if (path == "/large") return okResponse(std::string(2000, 'x'));
    if (path == "/exactly-1000") return okResponse(std::string(1000, 'x'));
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
  }};
  std::shared_ptr<HttpTransport> helper = transportNamed("helper", true);
  std::shared_ptr<HttpTransport> inProcess = transportNamed("in_process", true);

  // The port is read from the running server, so no test depends on a fixed one being free.
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
};

TEST_F(HelperTransport, answers_arrive_whole_with_their_status_as_in_process) {
  const struct {
    const char* path;
    long status;
    std::string body;
  } cases[] = {
      {"/binary", 200, binaryBody()},
      {"/exactly-1000", 200, std::string(1000, 'x')},  // a body exactly at the cap is whole
      {"/missing", 404, "not found"},                  // any status is a response, not an error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Both transports face the same expectations, so a difference between them fails under the
    // same trace.
    for (const auto& transport : {helper, inProcess}) {
      auto response = transport->get(url(c.path), "application/octet-stream", 1000 + 3072);
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->status, c.status);
      EXPECT_EQ(response->body, c.body);
    }
  }
}

TEST_F(HelperTransport, the_accept_header_and_user_agent_are_sent) {
  auto response = helper->get(url("/binary"), "application/json", 1 << 20);
  ASSERT_TRUE(response) << response.error().message;
  // The server keeps the raw text of the request, which shows what went over the wire and not just
  // what was passed to get().
  const auto request = server.lastRequest();
  // The leading line break ties the match to the start of a header line, so the same words inside
  // another header's value do not count.
  EXPECT_NE(request.find("\r\nAccept: application/json"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: velmora-desktop-tests"), std::string::npos) << request;
}

TEST_F(HelperTransport, failures_are_the_errors_of_the_transport_in_process) {
  // This server has no handler to produce an answer; its port stands for an address that exists
  // but gives no response.
  LoopbackServer closed{nullptr};
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed.port()) + "/latest.json";
  // An empty "contains" is found in any text, so for the server that does not answer the search
  // passes by itself, and the check that the message is not empty is the one that counts.
  const struct {
    const char* name;
    std::string url;
    std::size_t cap;
    std::string contains;
  } cases[] = {
      {"a body over the cap", url("/large"), 1000, "The response is larger than 1000 bytes"},
      {"an address no server answers", "http://127.0.0.1:1/latest.json", 1000, "127.0.0.1"},
      {"a server that closes without answering", nowhere, 1000, ""},
      {"a scheme the transport does not speak", "ftp://127.0.0.1:1/latest.json", 1000, "ftp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto viaHelper = helper->get(c.url, "application/json", c.cap);
    // The same request also has to fail in process, which shows that the error comes from the
    // request and not from the use of a helper.
    auto here = inProcess->get(c.url, "application/json", c.cap);
    ASSERT_FALSE(viaHelper);
    ASSERT_FALSE(here);
    EXPECT_FALSE(viaHelper.error().message.empty());
    EXPECT_NE(viaHelper.error().message.find(c.contains), std::string::npos) << viaHelper.error().message;
    // The same words as in process, apart from the time curl took to give up.
    if (c.contains == "The response is larger than 1000 bytes") {
      // The size message is built from the cap and has no timing in it, so here the two texts can
      // be compared exactly.
      EXPECT_EQ(viaHelper.error().message, here.error().message);
    }
  }
}

// Stand-in helpers, shell scripts in the helper's place, for the ways a helper can go wrong.
class HelperProcess : public ::testing::Test {
 protected:
  TempDir dir;

  fs::path standIn(const std::string& script, fs::perms perms = fs::perms(0755)) {
    auto program = dir.path() / std::string(helper::kProgramName);
    writeFile(program, "#!/bin/sh\n" + script + "\n", perms);
    return program;
  }
};

TEST_F(HelperProcess, a_helper_that_goes_wrong_is_a_clear_error_never_a_hang) {
  // A good answer is a status, a space, the body's length, a line break and the body. The rows
  // break this in turn: no header, a status of 42, three bytes where one was announced, and three
  // where ten were. The row running "yes" would hang a reader that waits for the end of output. In
  // the row with two lines on standard error, only the last becomes the message.
  const struct {
    const char* name;
    std::string script;  // empty: no helper at all
    fs::perms perms;
    std::string message;
  } cases[] = {
      {"missing", "", fs::perms(0755),
       "The update helper could not be started: {helper}: No such file or directory"},
      {"not executable", "exit 0", fs::perms(0644),
       "The update helper could not be started: {helper}: Permission denied"},
      {"crashing", "kill -SEGV $$", fs::perms(0755),
       "The update helper ended with signal 11 (Segmentation fault)"},
      {"failing without a reason", "exit 3", fs::perms(0755), "The update helper failed with exit status 3"},
      {"failing with a reason after other output",
       "echo 'a library warns' >&2; echo 'The reason.' >&2; exit 1", fs::perms(0755), "The reason."},
      {"answering garbage", "printf 'hello'", fs::perms(0755), "The update helper's answer is malformed"},
      {"answering a status out of range", "printf '42 2\\nok'", fs::perms(0755),
       "The update helper's answer is malformed"},
      {"answering more than it announced", "printf '200 1\\nabc'", fs::perms(0755),
       "The update helper's answer is malformed"},
      {"answering less than it announced", "printf '200 10\\nabc'", fs::perms(0755),
       "The update helper's answer was cut short"},
      {"answering without end", "yes", fs::perms(0755),
       "The update helper answered with more than was asked for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty script means no program at all: the path leads into a folder that is not created,
    // so starting it fails with "No such file or directory".
    const auto program = c.script.empty() ? dir.path() / "absent" / std::string(helper::kProgramName)
                                          : standIn(c.script, c.perms);
    auto expected = c.message;
    // The expected text carries a placeholder because the temporary path is known only at run
    // time; 8 is the length of "{helper}".
    if (auto at = expected.find("{helper}"); at != std::string::npos)
      expected.replace(at, 8, program.string());
    auto response = makeHelperTransport(program, false, "tests")
                        ->get("https://updates.test/latest.json", "application/json", 1 << 16);
    ASSERT_FALSE(response);
    // The whole message is compared, so a general failure text cannot hide which way the helper
    // went wrong.
    EXPECT_EQ(response.error().message, expected);
    // Unpacking reads no answer on standard output, so only the ways of starting and ending apply to it.
    if (expected.find("answer") != std::string::npos) continue;
    // A fresh folder per case keeps one attempt at unpacking from affecting the next.
    TempDir into;
    auto unpacked = makeHelperUnpack(program)("archive", into.path(), UnpackLimits{});
    ASSERT_FALSE(unpacked);
    // The same words are expected as for the request, since starting the program and judging how
    // it ended do not depend on the command.
    EXPECT_EQ(unpacked.error().message, expected);
  }
}

TEST_F(HelperProcess, a_well_formed_answer_is_the_response) {
  // The cap of 5 equals the announced length, so this also shows that a body exactly at the cap is
  // accepted. The status 201 shows that the number is taken from the answer and not assumed to be
  // 200.
  auto response = makeHelperTransport(standIn("printf '201 5\\nhello'"), false, "tests")
                      ->get("https://updates.test/x", "application/json", 5);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "hello");
}

// The request reaches the helper as its argument list, word for word: nothing passes through a shell.
TEST_F(HelperProcess, requests_and_unpacks_go_as_arguments_word_for_word) {
  const auto record = dir.path() / "arguments";
  // The script writes its arguments one per line, copies its standard input to a second file and
  // then gives an empty but valid answer, so that get() succeeds. Each run overwrites both files,
  // and the checks must therefore read them before the next run.
  const auto program =
      standIn("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + shellQuote(record.string()) +
              "\ncat > " + shellQuote((dir.path() / "input").string()) + "\nprintf '200 0\\n'");
  // The space, the command substitution, the semicolon and both kinds of quotes would each change
  // the command if a shell parsed it.
  const std::string url = "https://updates.test/a b/$(touch pwned);x'\"";
  auto response =
      makeHelperTransport(program, true, "velmora-desktop/0.1.1")->get(url, "application/json", 77);
  ASSERT_TRUE(response) << response.error().message;
  // The comparison covers the order as well: the options come first and the URL last. The flag for
  // loopback HTTP appears because the transport was made with true.
  EXPECT_EQ(readFile(record),
            "get\n--allow-loopback-http\n--accept\napplication/json\n--user-agent\n"
            "velmora-desktop/0.1.1\n--max-bytes\n77\n" +
                url + "\n");
  EXPECT_EQ(readFile(dir.path() / "input"), "") << "a request gives the helper no input";

  // The same request through a transport made with false, to show that this one setting decides
  // whether the loopback flag is passed.
  auto release =
      makeHelperTransport(program, false, "velmora-desktop/0.1.1")->get(url, "application/json", 77);
  ASSERT_TRUE(release) << release.error().message;
  // rfind with position 0 can match only at the start, so this checks that "--accept" directly
  // follows "get" with nothing in between.
  EXPECT_EQ(readFile(record).rfind("get\n--accept\n", 0), 0u) << "a release build allows no plain HTTP";

  const auto into = dir.path() / "a folder; with $(spaces)";
  // The two limits differ, so swapping them would show: 12345 belongs to the total bytes and 67 to
  // the entries.
  auto unpacked = makeHelperUnpack(program)("the archive", into, UnpackLimits{12345, 67});
  ASSERT_TRUE(unpacked) << unpacked.error().message;
  // The "-" stands where the archive's path would be and tells the helper to read standard input;
  // the folder follows as a single argument despite its spaces and semicolon.
  EXPECT_EQ(readFile(record),
            "unpack\n--max-total-bytes\n12345\n--max-entries\n67\n-\n" + into.string() + "\n");
  EXPECT_EQ(readFile(dir.path() / "input"), "the archive") << "the archive is the helper's standard input";
  // A shell run from this process would have created the file in the current folder, so its
  // absence shows that the substitution in the URL was not executed.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// The real helper refuses what the in-process unpacker refuses, with the same words, and leaves nothing
// outside the folder.
TEST(HelperUnpack, hostile_and_oversized_archives_are_refused_as_in_process) {
  const std::string notPlain = "The update archive holds an entry that is neither a file nor a folder: ";
  // The limits are total bytes first, then entries. Three files against {1 << 20, 2} break only
  // the entry limit, and one file of 4096 bytes against {1000, 10} breaks only the size limit. The
  // row without an archive leaves its message empty, since the wording there is compared between
  // the two unpackers and not fixed.
  const struct {
    const char* name;
    std::string archive;
    UnpackLimits limits;
    std::string message;
  } cases[] = {
      {"dot-dot path",
       makeTarGz({fileEntry("../escaped", "x")}),
       {},
       "The update archive holds a path leading outside: ../escaped"},
      {"absolute path",
       makeTarGz({fileEntry((fs::temp_directory_path() / "vl-helper-escaped").string(), "x")}),
       {},
       "The update archive holds an absolute path: " +
           (fs::temp_directory_path() / "vl-helper-escaped").string()},
      {"symlink", makeTarGz({symlinkEntry("link", "/etc/passwd")}), {}, notPlain + "link"},
      {"hardlink", makeTarGz({hardlinkEntry("hard", "/etc/passwd")}), {}, notPlain + "hard"},
      {"character device", makeTarGz({specialEntry("dev", AE_IFCHR)}), {}, notPlain + "dev"},
      {"fifo", makeTarGz({specialEntry("pipe", AE_IFIFO)}), {}, notPlain + "pipe"},
      {"more entries than allowed",
       makeTarGz({fileEntry("a", "1"), fileEntry("b", "2"), fileEntry("c", "3")}),
       {1 << 20, 2},
       "The update archive holds too many entries"},
      {"larger than allowed",
       makeTarGz({fileEntry("big", std::string(4096, 'x'))}),
       {1000, 10},
       "The update archive unpacks to more than the allowed size"},
      {"no archive at all", "this is not a tar.gz", {}, ""},
      {"empty", makeTarGz({}), {}, "The update archive is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Even an archive with no entries has bytes of its own, so an empty string here means that
    // building the test data failed.
    ASSERT_FALSE(c.archive.empty());
    // Each unpacker gets its own folder, so nothing the first one wrote can influence the second.
    TempDir viaHelper;
    TempDir here;
    auto refused = makeHelperUnpack(updateHelperProgram())(c.archive, viaHelper.path(), c.limits);
    auto refusedHere = unpackTarGz(c.archive, here.path(), c.limits);
    ASSERT_FALSE(refused);
    ASSERT_FALSE(refusedHere);
    // Both refusals must read the same, which also covers the row that has no fixed message.
    EXPECT_EQ(refused.error().message, refusedHere.error().message);
    if (!c.message.empty()) {
      EXPECT_EQ(refused.error().message, c.message);
    }
    // "../escaped" resolves against the target folder, so a successful escape would appear in that
    // folder's parent.
    EXPECT_FALSE(fs::exists(viaHelper.path().parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "vl-helper-escaped"));
  }
}

TEST(HelperUnpack, a_release_unpacks_with_its_modes_as_in_process) {
  // The modes ask for more than should be granted: 04775 has the set-user-id bit and group write,
  // and 0666 lets everyone write.
  const auto archive =
      makeTarGz({fileEntry("velmora-desktop", "#!/bin/sh\n", 04775), dirEntry("web-extension"),
                 fileEntry("web-extension/libvelmora-bridge.so", "extension", 0666)});
  TempDir viaHelper;
  TempDir here;
  auto unpacked = makeHelperUnpack(updateHelperProgram())(archive, viaHelper.path(), UnpackLimits{});
  ASSERT_TRUE(unpacked) << unpacked.error().message;
  ASSERT_TRUE(unpackTarGz(archive, here.path()));
  // The snapshots compare the two resulting trees as a whole, so a file that only one unpacker
  // produced fails here.
  EXPECT_EQ(snapshot(viaHelper.path()), snapshot(here.path()));
  // 04775 without the set-id bit (04000) and the group's write bit (0020) leaves 0755. This fixed
  // value matters because two equal snapshots could both be wrong.
  EXPECT_EQ(fs::status(viaHelper.path() / "velmora-desktop").permissions(), fs::perms(0755))
      << "no set-id bit and no write access for others";
}

// Run by hand, the helper names what is wrong with its arguments, and unpacks only from a file it can
// read into an empty folder.
TEST(HelperCommandLine, wrong_arguments_and_folders_are_refused) {
  TempDir dir;
  const auto archive = dir.path() / "release.tar.gz";
  writeFile(archive, makeTarGz({fileEntry("velmora-desktop", "x", 0755)}));
  // The file makes "full" a folder that is not empty, which the helper must refuse to unpack into.
  writeFile(dir.path() / "full/file", "x");
  fs::create_directory(dir.path() / "empty");
  const std::string total(helper::kMaxTotalBytes);
  const std::string entries(helper::kMaxEntries);
  // The order matters: the last row succeeds and fills "empty", which the rows before it need to
  // find empty. The rows expecting kUsage fail on the form of the arguments, and those expecting
  // kFailed have well-formed arguments but an unusable file or folder.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {"no command", {}, helper::kUsage, "usage"},
      {"an unknown command", {"install"}, helper::kUsage, "usage"},
      {"get without a cap",
       {"get", "--accept", "a/b", "--user-agent", "x", "https://updates.test/"},
       helper::kUsage,
       "usage"},
      {"unpack with a cap that is no number",
       {"unpack", total, "lots", entries, "9", archive, dir.path() / "empty"},
       helper::kUsage,
       "usage"},
      {"unpack into a folder that is not empty",
       {"unpack", total, "99999", entries, "9", archive, dir.path() / "full"},
       helper::kFailed,
       "The folder to unpack into is not an empty folder: " + (dir.path() / "full").string()},
      {"unpack into a folder that does not exist",
       {"unpack", total, "99999", entries, "9", archive, dir.path() / "none"},
       helper::kFailed,
       "The folder to unpack into is not an empty folder: " + (dir.path() / "none").string()},
      {"unpack from a file that does not exist",
       {"unpack", total, "99999", entries, "9", dir.path() / "none.tar.gz", dir.path() / "empty"},
       helper::kFailed,
       "The update archive " + (dir.path() / "none.tar.gz").string() + " could not be opened"},
      {"unpack from a file", {"unpack", total, "99999", entries, "9", archive, dir.path() / "empty"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This starts the program directly, without the host's transport or unpacker, so the exit
    // status and both output streams can be seen as they are.
    auto outcome = runChild(updateHelperProgram(), c.arguments);
    // A helper that exits with an error still yields an outcome; this fails only when the child
    // could not be run.
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->exitStatus, c.status) << outcome->errors;
    // The successful row expects an empty text, which is found in any output, so its exit status
    // carries the check.
    EXPECT_NE(outcome->errors.find(c.message), std::string::npos) << outcome->errors;
    // Refusals go to standard error and unpacking reports nothing, so standard output stays empty
    // in all of these rows.
    EXPECT_EQ(outcome->output, "");
  }
  // Proves that the last row really unpacked the archive, and did not merely exit with 0.
  EXPECT_EQ(readFile(dir.path() / "empty/velmora-desktop"), "x");
}

}  // namespace
}  // namespace vl::update
