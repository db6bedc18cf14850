/*
 * Builds and parses the length-prefixed frame that carries one launch's working directory and
 * arguments, and works out the socket and lock paths. encode writes the frame; on the receiving
 * side FrameReader gathers pieces until the announced length is there and hands the body to
 * decodeBody, which walks it with a cursor. Both directions apply the same size, count and NUL
 * rules, so a frame that encode produces is accepted by the reader.
 */
#include "single_instance_protocol.h"

#include <sys/un.h>

#include <algorithm>

namespace vl::single_instance {
namespace {

constexpr std::string_view kMagic = "VLSI";

void putU32(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>((value >> 24) & 0xff));
  out.push_back(static_cast<char>((value >> 16) & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
  out.push_back(static_cast<char>(value & 0xff));
}

// The caller must supply at least four bytes. The step through unsigned char matters where char is
// signed: a byte 0x80 would otherwise widen to 0xFFFFFF80 and spoil the higher bytes.
std::uint32_t getU32(std::string_view bytes) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Reads the body field by field, never past its end.
class BodyCursor {
 public:
  explicit BodyCursor(std::string_view body) : rest_(body) {}

  std::optional<std::uint32_t> u32() {
    if (rest_.size() < 4) return std::nullopt;
    auto value = getU32(rest_);
    rest_.remove_prefix(4);
    return value;
  }
  std::optional<std::string> string() {
    auto length = u32();
    // The length is compared with what is left after its own four bytes, so a huge value fails
    // before a string is allocated. Those four bytes stay consumed on failure, so the caller has
    // to give up.
    if (!length || *length > rest_.size()) return std::nullopt;
    std::string value(rest_.substr(0, *length));
    rest_.remove_prefix(*length);
    return value;
  }
  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// With no slash allowed and the two dot names refused, the identifier stays a single path segment
// in rendezvousPaths.
bool validName(std::string_view identifier) {
  if (identifier.empty() || identifier == "." || identifier == "..") return false;
  return std::all_of(identifier.begin(), identifier.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

}  // namespace

Result<std::string> encode(const LaunchMessage& message) {
  if (message.args.size() > kMaxArguments) return fail("too many arguments for a second launch");
  // For cwd "/a" and the one argument "x" the body takes 4+2+4+4+1 = 15 bytes and the frame 8+15 =
  // 23.
  std::string body;
  if (hasNul(message.cwd)) return fail("the working directory holds a NUL byte");
  putU32(body, static_cast<std::uint32_t>(message.cwd.size()));
  body += message.cwd;
  putU32(body, static_cast<std::uint32_t>(message.args.size()));
  for (const auto& arg : message.args) {
    if (hasNul(arg)) return fail("an argument holds a NUL byte");
    // Checked before the cast below, so a length too big for 32 bits is not written cut short; the
    // check after the loop covers the sum.
    if (arg.size() > kMaxBodyBytes) return fail("the arguments of a second launch are too long");
    putU32(body, static_cast<std::uint32_t>(arg.size()));
    body += arg;
  }
  if (body.size() > kMaxBodyBytes) return fail("the arguments of a second launch are too long");
  std::string frame(kMagic);
  putU32(frame, static_cast<std::uint32_t>(body.size()));
  return frame + body;
}

Result<LaunchMessage> decodeBody(std::string_view body) {
  if (body.size() > kMaxBodyBytes) return fail("message too long");
  BodyCursor cursor(body);
  LaunchMessage message;
  auto cwd = cursor.string();
  if (!cwd) return fail("truncated working directory");
  if (hasNul(*cwd)) return fail("NUL byte in the working directory");
  message.cwd = std::move(*cwd);
  auto count = cursor.u32();
  if (!count) return fail("missing argument count");
  if (*count > kMaxArguments) return fail("too many arguments");
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto arg = cursor.string();
    if (!arg) return fail("truncated argument");
    if (hasNul(*arg)) return fail("NUL byte in an argument");
    message.args.push_back(std::move(*arg));
  }
  if (!cursor.atEnd()) return fail("trailing bytes after the arguments");
  return message;
}

FrameReader::State FrameReader::invalid(std::string why) {
  error_ = std::move(why);
  buffer_.clear();
  return state_ = State::Invalid;
}

FrameReader::State FrameReader::feed(std::string_view bytes) {
  if (state_ != State::NeedMore) return state_;
  // Never buffer more than one whole frame can hold, whatever the peer sends.
  std::size_t room = kHeaderBytes + (bodyLength_ ? *bodyLength_ : kMaxBodyBytes) - buffer_.size();
  // Until the length is known the room is 8+65536 bytes less what is buffered; with a body length
  // of 15 and 10 bytes buffered it is 13.
  if (bytes.size() > room) return invalid("more bytes than one message holds");
  buffer_.append(bytes);
  if (!bodyLength_) {
    // Compares only as much of the magic as has arrived, so a wrong first byte is refused at once
    // while "VL" alone waits for more.
    std::size_t seen = std::min(buffer_.size(), kMagic.size());
    if (buffer_.compare(0, seen, kMagic.substr(0, seen)) != 0) return invalid("not a launch message");
    if (buffer_.size() < kHeaderBytes) return state_;
    std::uint32_t length = getU32(std::string_view(buffer_).substr(kMagic.size()));
    if (length > kMaxBodyBytes) return invalid("message too long");
    bodyLength_ = length;
  }
  // The piece that completed the header was measured against the largest body, so the real length
  // is tested here. This also keeps the room subtraction from wrapping below zero on the next
  // call.
  if (buffer_.size() > kHeaderBytes + *bodyLength_) return invalid("more bytes than one message holds");
  if (buffer_.size() < kHeaderBytes + *bodyLength_) return state_;
  auto decoded = decodeBody(std::string_view(buffer_).substr(kHeaderBytes));
  if (!decoded) return invalid(decoded.error().message);
  message_ = std::move(decoded.value());
  buffer_.clear();
  return state_ = State::Complete;
}

Result<RendezvousPaths> rendezvousPaths(std::string_view identifier, const char* runtimeDir, unsigned uid) {
  if (!validName(identifier)) return fail("the application identifier cannot name a file");
  RendezvousPaths paths;
  std::string id(identifier);
  if (runtimeDir && runtimeDir[0] == '/') {
    paths.directory = runtimeDir;
    while (paths.directory.size() > 1 && paths.directory.back() == '/') paths.directory.pop_back();
    std::string base = paths.directory == "/" ? "/" + id : paths.directory + "/" + id;
    paths.socket = base + ".sock";
    paths.lock = base + ".lock";
  } else {
    // A relative or empty XDG_RUNTIME_DIR is invalid by the base-directory rules; use our own folder.
    paths.directory = "/tmp/" + id + "-" + std::to_string(uid);
    paths.ownDirectory = true;
    paths.socket = paths.directory + "/instance.sock";
    paths.lock = paths.directory + "/instance.lock";
  }
  // The size must stay below the array's to leave a byte for the terminating NUL: with Linux's
  // 108-byte sun_path the longest path is 107 bytes.
  if (paths.socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return fail("the single-instance socket path is too long: " + paths.socket);
  }
  return paths;
}

}  // namespace vl::single_instance
