/*
 * Lets the updater do its HTTP and unpacking through a separate helper program. HelperTransport
 * and the function from makeHelperUnpack both build an argument list and pass it to runHelper,
 * which turns every way the child can fail into one error text. A GET comes back as a framed
 * answer on the helper's standard output; an archive goes the other way, as an in-memory file on
 * its standard input.
 */
#include "update_helper.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "child_process.h"
#include "unique_fd.h"
#include "update_helper_protocol.h"

namespace vl::update {
namespace {

// The last line the helper wrote to its standard error: its reason, after anything a library said.
std::string lastLine(std::string_view text) {
  // Trailing line breaks go first; otherwise rfind would stop at the last one and return an empty
  // reason. "warning\nreason\n" gives "reason".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  const auto start = text.rfind('\n');
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// Runs the helper; an error, in words for the update dialog, unless it ended with success.
Result<ChildOutcome> runHelper(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments, const ChildOptions& options) {
  auto outcome = runChild(program, arguments, options);
  if (!outcome) return fail("The update helper could not be started: " + outcome.error().message);
  // Tested before the signal and the exit status, so that too much output is named as the cause
  // however the child ended.
  if (outcome->outputOverflowed) return fail("The update helper answered with more than was asked for");
  if (outcome->signal != 0) {
    // sigdescr_np, unlike strsignal, is safe on the update task's worker thread.
    const char* description = ::sigdescr_np(outcome->signal);
    // The description is null for a signal number the C library does not know; the number alone is
    // shown then.
    return fail("The update helper ended with signal " + std::to_string(outcome->signal) +
                (description ? std::string(" (") + description + ")" : std::string()));
  }
  if (outcome->exitStatus != 0) {
    auto reason = lastLine(outcome->errors);
    // The helper's own last line is the message when there is one; the bare exit status is the
    // fallback for a silent failure.
    if (!reason.empty()) return fail(std::move(reason));
    return fail("The update helper failed with exit status " + std::to_string(outcome->exitStatus));
  }
  return outcome;
}

// Holds only settings fixed at construction; each get starts a process of its own, and nothing is
// carried from one request to the next.
class HelperTransport : public HttpTransport {
 public:
  HelperTransport(std::filesystem::path program, bool allowLoopbackHttp, std::string userAgent)
      : program_(std::move(program)),
        allowLoopbackHttp_(allowLoopbackHttp),
        userAgent_(std::move(userAgent)) {}

  Result<HttpResponse> get(const std::string& url, const std::string& accept,
                           std::size_t maxBodyBytes) override {
    // The order follows the helper's command line: the subcommand, then the options, then the URL
    // last. Each option and its value are separate elements.
    std::vector<std::string> arguments{std::string(helper::kGet)};
    if (allowLoopbackHttp_) arguments.emplace_back(helper::kAllowLoopbackHttp);
    arguments.insert(arguments.end(),
                     {std::string(helper::kAccept), accept, std::string(helper::kUserAgent), userAgent_,
                      std::string(helper::kMaxBytes), std::to_string(maxBodyBytes), url});
    ChildOptions options;
    // The captured output includes the frame head, so the limit leaves room for it: a body limit
    // of 1000 allows 1064 bytes. The helper gets the body limit itself through --max-bytes.
    options.maxOutput = maxBodyBytes + helper::kMaxFrameHead;
    auto outcome = VL_TRY(runHelper(program_, arguments, options));
    return helper::parseFramedResponse(outcome.output);
  }

 private:
  std::filesystem::path program_;
  bool allowLoopbackHttp_;
  std::string userAgent_;
};

// The archive as a file that lives only in memory, for the helper's standard input.
Result<UniqueFd> archiveFile(std::string_view archive) {
  // MFD_CLOEXEC keeps this descriptor from leaking into programs the host starts; the helper is
  // given it on purpose, through ChildOptions::input.
  UniqueFd file(::memfd_create("velmora-update-archive", MFD_CLOEXEC));
  if (!file)
    return fail(std::string("The update could not be handed to the update helper: ") + std::strerror(errno));
  while (!archive.empty()) {
    // One write may take only part of the archive, so the loop drops what was written and goes on
    // with the rest. An interrupted call is simply repeated.
    const ssize_t n = ::write(file.get(), archive.data(), archive.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      return fail(std::string("The update could not be handed to the update helper: ") +
                  std::strerror(errno));
    archive.remove_prefix(static_cast<std::size_t>(n));
  }
  // Writing left the file position at the end, and a reader of this descriptor would find nothing
  // there, so it goes back to the start.
  if (::lseek(file.get(), 0, SEEK_SET) != 0)
    return fail(std::string("The update could not be handed to the update helper: ") + std::strerror(errno));
  return file;
}

}  // namespace

std::filesystem::path updateHelperBeside(const std::filesystem::path& executable) {
  // Only builds the path; whether the helper exists shows when it is run.
  return executable.parent_path() / helper::kProgramName;
}

std::shared_ptr<HttpTransport> makeHelperTransport(std::filesystem::path program, bool allowLoopbackHttp,
                                                   std::string userAgent) {
  return std::make_shared<HelperTransport>(std::move(program), allowLoopbackHttp, std::move(userAgent));
}

UnpackFunction makeHelperUnpack(std::filesystem::path program) {
  // The closure owns its copy of the path, so it can be kept and called after makeHelperUnpack has
  // returned.
  return [program = std::move(program)](std::string_view archive, const std::filesystem::path& into,
                                        const UnpackLimits& limits) -> Result<void> {
    auto file = VL_TRY(archiveFile(archive));
    ChildOptions options;
    // `input` is given the bare descriptor, so `file` must stay open until runHelper returns.
    options.input = file.get();
    // Only success or failure matters here: the helper's result is the content of `into`, and its
    // output is dropped.
    VL_TRY(runHelper(program,
                     {std::string(helper::kUnpack), std::string(helper::kMaxTotalBytes),
                      std::to_string(limits.maxTotalBytes), std::string(helper::kMaxEntries),
                      std::to_string(limits.maxEntries), std::string(helper::kStandardInput), into.string()},
                     options));
    return success();
  };
}

}  // namespace vl::update
