/*
 * Exercises the messages a second launch sends to the running instance, and the socket and lock
 * paths where the two meet. A LaunchMessage goes through encode into one frame, and a FrameReader
 * takes bytes in pieces of any size until it reports Complete or Invalid. The helpers below build
 * frames by hand, so malformed ones can be made that encode would refuse. A reader serves one
 * frame and keeps its verdict, which is why the tests make a new one per case.
 */
#include "single_instance_protocol.h"

#include <gtest/gtest.h>

#include <string>

using namespace vl::single_instance;

namespace {

// Writes four bytes, the highest first: 258 becomes 00 00 01 02. The mask keeps one byte per step.
std::string u32(std::uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  return out;
}

// A string on the wire is its byte length followed by its bytes, with no terminator: "arg" takes 4
// + 3 = 7 bytes.
std::string str(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + s; }

// The header takes eight bytes, the magic and the body length; the length does not count the
// header itself.
std::string frame(const std::string& body) {
  return "VLSI" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

FrameReader::State readAll(FrameReader& reader, const std::string& bytes) { return reader.feed(bytes); }

}  // namespace

TEST(SingleInstanceProtocol, round_trips_arguments_and_working_directory) {
  // The arguments include a space, an empty string and non-ASCII text, which would be lost or
  // split if the format relied on separators instead of lengths.
  LaunchMessage message{{"/usr/bin/velmora-desktop", "velmoradesktop://auth-callback?code=a b", "", "ünï"},
                        "/home/someone/work dir"};
  auto bytes = encode(message);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  FrameReader reader;
  ASSERT_EQ(reader.feed(*bytes), FrameReader::State::Complete) << reader.error();
  EXPECT_EQ(*reader.message(), message);
}

TEST(SingleInstanceProtocol, round_trips_an_empty_argument_list) {
  LaunchMessage message{{}, ""};
  auto bytes = encode(message);
  ASSERT_TRUE(bytes.ok());
  FrameReader reader;
  ASSERT_EQ(reader.feed(*bytes), FrameReader::State::Complete);
  EXPECT_EQ(*reader.message(), message);
}

TEST(SingleInstanceProtocol, accepts_a_frame_delivered_one_byte_at_a_time) {
  LaunchMessage message{{"prog", "velmoradesktop://x?y=1"}, "/tmp"};
  auto bytes = encode(message);
  ASSERT_TRUE(bytes.ok());
  FrameReader reader;
  // Stops one byte short of the end, so NeedMore is required for every proper prefix and the last
  // byte alone completes the frame.
  for (std::size_t i = 0; i + 1 < bytes->size(); ++i) {
    ASSERT_EQ(reader.feed(bytes->substr(i, 1)), FrameReader::State::NeedMore) << "at byte " << i;
  }
  EXPECT_EQ(reader.feed(bytes->substr(bytes->size() - 1)), FrameReader::State::Complete);
  EXPECT_EQ(*reader.message(), message);
}

TEST(SingleInstanceProtocol, a_message_at_the_size_limit_is_accepted) {
  // Body: cwd string (4 + n) + count (4) = limit.
  LaunchMessage message{{}, std::string(kMaxBodyBytes - 8, 'd')};
  auto bytes = encode(message);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  FrameReader reader;
  EXPECT_EQ(reader.feed(*bytes), FrameReader::State::Complete);
}

TEST(SingleInstanceProtocol, encoding_refuses_what_the_reader_would_refuse) {
  struct Case {
    const char* why = nullptr;
    LaunchMessage message;
  };
  // With no arguments a body is 4 + n + 4 bytes, so n = limit - 7 gives limit + 1. The NUL strings
  // pass an explicit length, because construction from plain text would stop at the NUL.
  const Case cases[] = {
      {"one byte over the size limit", {{}, std::string(kMaxBodyBytes - 7, 'd')}},
      {"too many arguments", {std::vector<std::string>(kMaxArguments + 1, "a"), "/"}},
      {"NUL in an argument", {{std::string("a\0b", 3)}, "/"}},
      {"NUL in the working directory", {{}, std::string("/a\0", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(encode(c.message).ok()) << c.why;
  }
}

TEST(SingleInstanceProtocol, malformed_frames_are_invalid) {
  // A valid body of 5 + 4 + 7 = 16 bytes; the cases that append to it are therefore wrong only in
  // what they append.
  const std::string okBody = str("/") + u32(1) + str("arg");
  struct Case {
    const char* why;
    std::string bytes;
  };
  // The two oversized declarations carry no body at all, so they must be refused from the header
  // alone. In the cases about lengths and counts, frame() keeps the outer length right, and only
  // the inner fields contradict the body.
  const Case cases[] = {
      {"wrong magic", "VLSX" + u32(0)},
      {"garbage text", "GET / HTTP/1.1\r\n\r\n"},
      {"declared body over the limit", "VLSI" + u32(kMaxBodyBytes + 1)},
      {"declared body of 4 GiB", "VLSI" + u32(0xffffffffu)},
      {"empty body", frame("")},
      {"cwd length past the end", frame(u32(100) + "ab")},
      {"argument count missing", frame(str("/"))},
      {"argument count over the limit", frame(str("/") + u32(kMaxArguments + 1))},
      {"fewer arguments than counted", frame(str("/") + u32(2) + str("one"))},
      {"argument length past the end", frame(str("/") + u32(1) + u32(50) + "short")},
      {"trailing bytes in the body", frame(okBody + "x")},
      {"NUL byte in an argument", frame(str("/") + u32(1) + str(std::string("a\0b", 3)))},
      {"NUL byte in the working directory", frame(str(std::string("/\0", 2)) + u32(0))},
      {"bytes after a complete frame in one read", frame(okBody) + "VLSI"},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    EXPECT_EQ(readAll(reader, c.bytes), FrameReader::State::Invalid) << c.why;
    EXPECT_FALSE(reader.error().empty()) << c.why;
    // A refused frame must not expose a partly read message, even when its first fields were
    // valid.
    EXPECT_FALSE(reader.message().has_value()) << c.why;
  }
}

TEST(SingleInstanceProtocol, a_truncated_frame_waits_for_more) {
  const std::string whole = frame(str("/") + u32(1) + str("arg"));
  // The cuts fall before the first byte, inside the magic, inside the length field and just before
  // the last body byte. The whole frame is 8 + 16 = 24 bytes, so the last cut is 23.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{7}, whole.size() - 1}) {
    FrameReader reader;
    EXPECT_EQ(reader.feed(whole.substr(0, cut)), FrameReader::State::NeedMore) << "cut at " << cut;
  }
}

TEST(SingleInstanceProtocol, an_oversized_stream_is_refused_without_buffering_it) {
  FrameReader reader;
  // The header alone is valid and declares ten bytes, so the reader waits; the mebibyte fed next
  // exceeds that and must be refused.
  ASSERT_EQ(reader.feed("VLSI" + u32(10)), FrameReader::State::NeedMore);
  // The peer keeps sending far more than it declared.
  EXPECT_EQ(reader.feed(std::string(1 << 20, 'x')), FrameReader::State::Invalid);
}

TEST(SingleInstanceProtocol, a_reader_stays_done_once_it_has_decided) {
  FrameReader reader;
  ASSERT_EQ(reader.feed("nope"), FrameReader::State::Invalid);
  // This frame would be complete for a new reader, but an earlier Invalid is final.
  EXPECT_EQ(reader.feed(frame(str("/") + u32(0))), FrameReader::State::Invalid);
}

TEST(SingleInstanceRendezvous, uses_the_runtime_directory_when_set) {
  // The trailing slash of the runtime directory must not turn into a double slash in the paths.
  auto paths = rendezvousPaths("com.velmora.desktop", "/run/user/1000/", 1000);
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(paths->socket, "/run/user/1000/com.velmora.desktop.sock");
  EXPECT_EQ(paths->lock, "/run/user/1000/com.velmora.desktop.lock");
  // ownDirectory is false here because the folder belongs to the session; in the fallback under
  // /tmp it is true.
  EXPECT_FALSE(paths->ownDirectory);
}

TEST(SingleInstanceRendezvous, falls_back_to_a_private_folder_per_user) {
  // Unset, empty and relative all count as no runtime directory. The cast gives the list a single
  // element type, as nullptr alone would not match the string literals.
  for (const char* runtimeDir : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    auto paths = rendezvousPaths("com.velmora.desktop", runtimeDir, 42);
    ASSERT_TRUE(paths.ok());
    EXPECT_EQ(paths->directory, "/tmp/com.velmora.desktop-42");
    EXPECT_TRUE(paths->ownDirectory);
    EXPECT_EQ(paths->socket, "/tmp/com.velmora.desktop-42/instance.sock");
  }
}

TEST(SingleInstanceRendezvous, refuses_identifiers_and_paths_it_cannot_use) {
  // The identifier becomes part of a file name, so an empty one, ".." or one with a slash would
  // point somewhere else.
  EXPECT_FALSE(rendezvousPaths("", "/run/user/1", 1).ok());
  EXPECT_FALSE(rendezvousPaths("..", "/run/user/1", 1).ok());
  EXPECT_FALSE(rendezvousPaths("com/velmora", "/run/user/1", 1).ok());
  // The folder alone has 121 characters, more than the 108 bytes that a Unix socket address holds
  // for its path on Linux.
  EXPECT_FALSE(rendezvousPaths("com.velmora.desktop", ("/" + std::string(120, 'r')).c_str(), 1).ok());
}
