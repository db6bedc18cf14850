#pragma once

// The single-instance service on Linux: a per-user Unix socket guarded by a lock file. The first copy
// holds the lock and listens; a later copy hands its launch message over the socket and ends.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <variant>

#include "result.h"
#include "single_instance_protocol.h"
#include "unique_fd.h"

namespace vl::platform::linux_gtk {

// The running copy's end: owns the lock and the listening socket for as long as it lives.
class InstanceListener {
 public:
  using OnMessage = std::function<void(single_instance::LaunchMessage)>;

  InstanceListener(single_instance::RendezvousPaths paths, UniqueFd lock, UniqueFd socket);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Starts the listener thread; `onMessage` runs there, once per valid message.
  void start(OnMessage onMessage);
  // Stops the thread and removes the socket file while the lock is still held.
  void stop();

 private:
  void serve();
  void handleConnection(int fd);

  single_instance::RendezvousPaths paths_;
  UniqueFd lock_;
  UniqueFd socket_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  OnMessage onMessage_;
  std::thread thread_;
};

// This launch was handed to the running copy.
struct HandedOver {};

using ClaimOutcome = std::variant<std::unique_ptr<InstanceListener>, HandedOver>;

// Either becomes the one running copy or hands `message` to it. Safe against two copies starting at
// the same moment and against a socket left behind by a copy that crashed.
Result<ClaimOutcome> claimInstance(const single_instance::RendezvousPaths& paths,
                                   const single_instance::LaunchMessage& message);

}  // namespace vl::platform::linux_gtk
