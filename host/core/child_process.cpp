#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "unique_fd.h"

namespace vl {
namespace {

// posix_spawn's C handles, released however the start ends.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

Result<std::array<UniqueFd, 2>> makePipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0)
    return fail(std::string("No pipe could be made: ") + std::strerror(errno));
  return std::array<UniqueFd, 2>{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// The child starts with the standard descriptors only, none of the caller's others, with no signal
// blocked and SIGPIPE at its default, whatever the calling thread had set.
void prepare(SpawnSetup& setup, int input, int output, int errors) {
  auto* actions = setup.actions();
  if (input >= 0)
    ::posix_spawn_file_actions_adddup2(actions, input, STDIN_FILENO);
  else
    ::posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions, output, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions, errors, STDERR_FILENO);
  ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);

  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(setup.attributes(), &none);
  ::posix_spawnattr_setsigdefault(setup.attributes(), &defaults);
  ::posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Reads what is there; false at the end of the stream or on an error.
bool readSome(int fd, std::string& into, std::size_t keep) {
  std::array<char, 65536> buffer{};
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  const auto size = static_cast<std::size_t>(n);
  if (into.size() < keep) into.append(buffer.data(), std::min(size, keep - into.size() + 1));
  return true;
}

// Drains both pipes until the child closed them, so that it never blocks on a full one.
void collect(pid_t child, UniqueFd output, UniqueFd errors, const ChildOptions& options,
             ChildOutcome& outcome) {
  while (output || errors) {
    // A descriptor already closed is left out with -1, which poll skips.
    std::array<pollfd, 2> waiting{pollfd{output ? output.get() : -1, POLLIN, 0},
                                  pollfd{errors ? errors.get() : -1, POLLIN, 0}};
    if (::poll(waiting.data(), waiting.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waiting[0].revents != 0) {
      if (!readSome(output.get(), outcome.output, options.maxOutput)) output.reset();
      if (outcome.output.size() > options.maxOutput) {
        outcome.outputOverflowed = true;
        ::kill(child, SIGKILL);
        output.reset();
      }
    }
    if (waiting[1].revents != 0 && !readSome(errors.get(), outcome.errors, options.maxErrors)) errors.reset();
  }
  if (outcome.errors.size() > options.maxErrors) outcome.errors.resize(options.maxErrors);
}

}  // namespace

Result<ChildOutcome> runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const ChildOptions& options) {
  auto output = VL_TRY(makePipe());
  auto errors = VL_TRY(makePipe());

  std::vector<std::string> words{program.filename().string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  prepare(setup, options.input, output[1].get(), errors[1].get());
  pid_t child = -1;
  const int started =
      ::posix_spawn(&child, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  if (started != 0) return fail(program.string() + ": " + std::strerror(started));
  // Only the child writes now, so the pipes end when it does.
  output[1].reset();
  errors[1].reset();

  ChildOutcome outcome;
  collect(child, std::move(output[0]), std::move(errors[0]), options, outcome);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return fail(program.string() + ": its end could not be awaited: " + std::strerror(errno));
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

}  // namespace vl
