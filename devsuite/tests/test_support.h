#pragma once

// Helpers shared by the devsuite tests: temporary folders, a clock the test moves, and a raw HTTP
// request for paths that an HTTP client library would normalise before sending.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "context.h"
#include "percent_encoding.h"

namespace vl::devsuite::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-devsuite-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A clock that only moves when the test says so.
class FakeClock {
 public:
  explicit FakeClock(std::int64_t start = 1'800'000'000)
      : now_(std::make_shared<std::atomic<std::int64_t>>(start)) {}
  Clock clock() const {
    auto now = now_;
    return [now] { return now->load(); };
  }
  void advance(std::int64_t seconds) { *now_ += seconds; }
  std::int64_t now() const { return *now_; }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> now_;
};

struct FdCloser {
  void operator()(const int* fd) const {
    if (*fd >= 0) close(*fd);
    delete fd;
  }
};

// Sends request exactly as written and gives the whole answer (status line, headers, body).
inline std::string rawRequest(const char* address, int port, const std::string& request) {
  std::unique_ptr<int, FdCloser> fd(new int(socket(AF_INET, SOCK_STREAM, 0)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address, &addr.sin_addr);
  if (connect(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return "";
  if (send(*fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return "";
  std::string answer;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = recv(*fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  return answer;
}

// Percent-encodes a query value as encodeURIComponent does.
inline std::string encodeComponent(const std::string& text) {
  return percentEncode(text, kUriComponentMarks);
}

// The status code of a raw answer ("HTTP/1.1 404 Not Found" gives 404), 0 when there is none.
inline int statusOf(const std::string& answer) {
  if (answer.size() < 12 || answer.rfind("HTTP/1.", 0) != 0) return 0;
  return std::atoi(answer.c_str() + 9);
}

}  // namespace vl::devsuite::testing
