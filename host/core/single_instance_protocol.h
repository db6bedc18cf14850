#pragma once

// The message a second launch sends to the running copy, and where the two meet. Pure code: the Linux
// backend moves the bytes over a Unix socket; everything about their shape is decided here.
//
// Frame: the 4 bytes "VLSI", a 4-byte big-endian body length, then the body: the working directory
// as a string, a 4-byte big-endian argument count and each argument as a string, where a string is a
// 4-byte big-endian length followed by its bytes. Strings may not contain NUL bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace vl::single_instance {

// Limits that keep a hostile or broken peer from making the running copy hold much memory.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxArguments = 256;
inline constexpr std::size_t kHeaderBytes = 8;
// The running copy answers a complete, valid message with this one byte.
inline constexpr char kAck = 'K';

struct LaunchMessage {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const LaunchMessage&) const = default;
};

// The framed bytes of a message; an error when it would exceed the limits or holds a NUL byte.
Result<std::string> encode(const LaunchMessage& message);

// Reads one frame from bytes that arrive in pieces of any size.
class FrameReader {
 public:
  enum class State { NeedMore, Complete, Invalid };

  // Consumes bytes; once Complete or Invalid, further bytes are ignored (a frame is one message).
  State feed(std::string_view bytes);
  State state() const { return state_; }
  // Set once the state is Complete.
  const std::optional<LaunchMessage>& message() const { return message_; }
  // Why the frame was refused, once the state is Invalid.
  const std::string& error() const { return error_; }

 private:
  State invalid(std::string why);

  std::string buffer_;
  std::optional<std::size_t> bodyLength_;
  State state_ = State::NeedMore;
  std::optional<LaunchMessage> message_;
  std::string error_;
};

// Parses a complete body (the bytes after the header).
Result<LaunchMessage> decodeBody(std::string_view body);

// Where the running copy listens for this user. With a runtime directory: "<dir>/<identifier>.sock".
// Without one: a private folder "/tmp/<identifier>-<uid>" holding "instance.sock". The lock file sits
// beside the socket with the suffix ".lock" in place of ".sock".
struct RendezvousPaths {
  std::string directory;      // the folder that must be private to this user
  bool ownDirectory = false;  // true when the folder is ours to create with mode 0700
  std::string socket;
  std::string lock;
};

// An error for an identifier that cannot name a file, or a socket path longer than a Unix socket
// address can hold.
Result<RendezvousPaths> rendezvousPaths(std::string_view identifier, const char* runtimeDir, unsigned uid);

}  // namespace vl::single_instance
