/*
 * Lets one copy of the program run per lock file and passes later launches to it. claimInstance()
 * first tries to deliver its message over the socket and, if that fails, tries to take the lock;
 * the copy that gets the lock binds the socket and returns an InstanceListener. After start(), a
 * thread takes one connection at a time, reads a frame, acknowledges it and calls the handler.
 * stop() wakes that thread through a pipe and joins it before the socket and the lock are given
 * up.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vl::platform::linux_gtk {
namespace {

using Clock = std::chrono::steady_clock;
using single_instance::FrameReader;

// How long a second copy keeps trying to reach a first copy that holds the lock but is not yet
// listening, and how long either side waits for the other's bytes.
constexpr auto kClaimPatience = std::chrono::seconds(10);
constexpr auto kPeerPatience = std::chrono::seconds(3);
constexpr int kRetryMillis = 20;

// Reads errno when called, so it must directly follow the call that failed.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Clamped at 0 because poll() takes a negative timeout as "wait forever"; a deadline 5 ms in the
// past gives 0, a check without waiting.
int millisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The peer of a Unix socket must be this user: a socket of someone else is never trusted.
bool peerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == getuid();
}

// The folder may exist already from an earlier launch, so EEXIST is accepted and the checks below
// decide. lstat() does not follow a symbolic link, so a link at this path fails as "not a folder".
Result<void> ensurePrivateDirectory(const single_instance::RendezvousPaths& paths) {
  if (paths.ownDirectory && mkdir(paths.directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(errnoText("cannot create " + paths.directory));
  }
  struct stat info {};
  if (lstat(paths.directory.c_str(), &info) != 0) return fail(errnoText("cannot inspect " + paths.directory));
  if (!S_ISDIR(info.st_mode)) return fail(paths.directory + " is not a folder");
  if (info.st_uid != getuid()) return fail(paths.directory + " belongs to another user");
  // Any group or other bit refuses the program's own folder: 0750 & 077 leaves 050, while 0700
  // leaves 0. A folder that is not its own is checked for type and owner only.
  if (paths.ownDirectory && (info.st_mode & 077) != 0)
    return fail(paths.directory + " is open to other users");
  return success();
}

// send() may take only part of the bytes, so the rest goes round again; the single deadline covers
// the whole text, not each round.
bool writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    pollfd waitFor{fd, POLLOUT, 0};
    if (poll(&waitFor, 1, millisLeft(deadline)) <= 0) return false;
    // MSG_NOSIGNAL turns a peer that has closed into an error return; otherwise SIGPIPE would by
    // default end the process.
    ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// claimInstance() acts on Delivered alone; both other results lead on to the lock attempt.
enum class SendResult { NobodyListening, Delivered, NotAcknowledged };

SendResult sendToRunningCopy(const std::string& socketPath, const std::string& frame) {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return SendResult::NobodyListening;
  auto address = addressOf(socketPath);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A Unix socket connects at once or not at all; EAGAIN means the backlog is full.
    return errno == EAGAIN ? SendResult::NotAcknowledged : SendResult::NobodyListening;
  }
  // Checked before writing, so that the launch message does not go to another user's process.
  if (!peerIsThisUser(fd.get())) return SendResult::NotAcknowledged;
  auto deadline = Clock::now() + kPeerPatience;
  if (!writeAll(fd.get(), frame, deadline)) return SendResult::NotAcknowledged;
  // Closes the sending direction only; the acknowledgement still comes back on this socket.
  shutdown(fd.get(), SHUT_WR);
  pollfd waitFor{fd.get(), POLLIN, 0};
  char ack = 0;
  while (poll(&waitFor, 1, millisLeft(deadline)) > 0) {
    ssize_t got = recv(fd.get(), &ack, 1, 0);
    if (got == 1) return ack == single_instance::kAck ? SendResult::Delivered : SendResult::NotAcknowledged;
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  return SendResult::NotAcknowledged;
}

// Call it only with the lock held, since it removes whatever socket file is at the path.
Result<UniqueFd> listenOn(const std::string& socketPath) {
  // The lock is ours, so a socket file at this path belongs to a copy that is gone.
  if (unlink(socketPath.c_str()) != 0 && errno != ENOENT)
    return fail(errnoText("cannot remove " + socketPath));
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(errnoText("cannot create the single-instance socket"));
  auto address = addressOf(socketPath);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail(errnoText("cannot bind " + socketPath));
  }
  // Done before listen(): until then connections are refused, so nobody gets in while the file
  // still has the mode bind() gave it.
  if (chmod(socketPath.c_str(), 0600) != 0) return fail(errnoText("cannot restrict " + socketPath));
  if (listen(fd.get(), 16) != 0) return fail(errnoText("cannot listen on " + socketPath));
  return fd;
}

}  // namespace

Result<ClaimOutcome> claimInstance(const single_instance::RendezvousPaths& paths,
                                   const single_instance::LaunchMessage& message) {
  const auto frame = VL_TRY(single_instance::encode(message));
  VL_TRY(ensurePrivateDirectory(paths));
  // The lock file is left on disk by stop(). Were it deleted, a copy with the old file open and
  // one creating a new file could each hold a lock.
  UniqueFd lock(open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return fail(errnoText("cannot open " + paths.lock));

  auto deadline = Clock::now() + kClaimPatience;
  for (;;) {
    if (sendToRunningCopy(paths.socket, frame) == SendResult::Delivered) return ClaimOutcome{HandedOver{}};
    // The kernel drops this lock when its holder's descriptor is closed, also by a crash, so a
    // leftover lock file does not block the next start.
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto socket = VL_TRY(listenOn(paths.socket));
      return ClaimOutcome{std::make_unique<InstanceListener>(paths, std::move(lock), std::move(socket))};
    }
    // Another copy holds the lock: it is running or still starting. Try it again shortly.
    if (Clock::now() >= deadline) return fail("another copy of the program is running but does not answer");
    poll(nullptr, 0, kRetryMillis);
  }
}

// The socket is already listening here, but connections wait in its backlog until start() runs the
// thread that accepts them.
InstanceListener::InstanceListener(single_instance::RendezvousPaths paths, UniqueFd lock, UniqueFd socket)
    : paths_(std::move(paths)), lock_(std::move(lock)), socket_(std::move(socket)) {}

InstanceListener::~InstanceListener() { stop(); }

// The pipe and the handler are set before the thread exists, so the thread can read them without a
// lock.
void InstanceListener::start(OnMessage onMessage) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  wakeRead_ = UniqueFd(pipeFds[0]);
  wakeWrite_ = UniqueFd(pipeFds[1]);
  onMessage_ = std::move(onMessage);
  thread_ = std::thread([this] { serve(); });
}

// A second call finds no thread and no socket and does nothing, so the destructor may follow an
// explicit stop(). Do not call it from the message handler: the thread would be joining itself.
void InstanceListener::stop() {
  if (thread_.joinable()) {
    char wake = 1;
    // The byte is never read, so the pipe stays readable: it ends a running handleConnection()
    // first and then serve().
    [[maybe_unused]] auto ignored = write(wakeWrite_.get(), &wake, 1);
    thread_.join();
  }
  if (socket_) {
    socket_.reset();
    // After the lock is released another copy may bind this path, and unlinking then would remove
    // that copy's socket file.
    unlink(paths_.socket.c_str());
  }
  lock_.reset();
}

void InstanceListener::serve() {
  for (;;) {
    pollfd waitFor[2] = {{socket_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    if (poll(waitFor, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the socket, so stopping wins over a connection that is waiting as well.
    if (waitFor[1].revents != 0) return;
    UniqueFd client(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (client) handleConnection(client.get());
  }
}

// Runs on the listener thread, so other launches wait meanwhile; the deadline keeps a silent
// sender from holding them up for more than about 3 seconds.
void InstanceListener::handleConnection(int fd) {
  if (!peerIsThisUser(fd)) return;
  FrameReader reader;
  auto deadline = Clock::now() + kPeerPatience;
  char buffer[4096];
  while (reader.state() == FrameReader::State::NeedMore) {
    pollfd waitFor[2] = {{fd, POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    int ready = poll(waitFor, 2, millisLeft(deadline));
    if (ready <= 0 || waitFor[1].revents != 0) return;  // too slow, or stopping
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;  // closed before a whole message: dropped
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  if (reader.state() != FrameReader::State::Complete) return;
  // Sent before the handler runs, so the second copy can end without waiting for it; Delivered
  // means received, not handled.
  char ack = single_instance::kAck;
  [[maybe_unused]] auto sent = send(fd, &ack, 1, MSG_NOSIGNAL);
  try {
    onMessage_(*reader.message());
  } catch (...) {
    // A failing second-launch handler must not end the listener: later launches still arrive.
  }
}

}  // namespace vl::platform::linux_gtk
