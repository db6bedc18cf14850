// The updater's libcurl transport follows redirects itself and checks every hop against the updater's
// rule before sending anything there. A loopback server answers from a table of redirects; a second
// listener stands where a refused redirect points and counts the connections it receives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "update/curl_transport.h"

namespace {

using vl::update::makeCurlTransport;

// A loopback TCP listener on a port of its own; `answer` turns a request's path into the whole HTTP
// response (or, when null, the connection is only counted and closed).
class LoopbackServer {
 public:
  using Answer = std::function<std::string(const std::string& path)>;

  explicit LoopbackServer(Answer answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      if (answer_) respond(client);
      ::close(client);
    }
  }

  void respond(int client) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto start = request.find(' ') + 1;
    const std::string response = answer_(request.substr(start, request.find(' ', start) - start));
    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  Answer answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

std::string redirect(int status, const std::string& location) {
  return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class CurlRedirects : public ::testing::Test {
 protected:
  // Where a refused redirect points: "localhost" is not an address the dev rule accepts for plain HTTP,
  // yet it reaches this listener if anything is sent there.
  LoopbackServer refused{nullptr};
  LoopbackServer server{[this](const std::string& path) -> std::string {
    const std::string self = "http://127.0.0.1:" + std::to_string(server.port());
    const std::map<std::string, std::string> answers{
        {"/archive", ok("the archive")},
        {"/absolute", redirect(302, self + "/archive")},
        {"/relative", redirect(301, "/archive")},
        {"/two-hops", redirect(307, "/absolute")},
        {"/to-refused", redirect(302, "http://localhost:" + std::to_string(refused.port()) + "/archive")},
        {"/via-allowed-to-refused", redirect(308, "/to-refused")},
        {"/to-other-scheme", redirect(302, "ftp://127.0.0.1:" + std::to_string(refused.port()) + "/archive")},
        {"/loop", redirect(302, "/loop")},
    };
    auto found = answers.find(path);
    return found != answers.end() ? found->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  }};
  std::shared_ptr<vl::update::HttpTransport> transport = makeCurlTransport(true, "velmora-desktop-tests");

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
};

TEST_F(CurlRedirects, hops_to_allowed_addresses_are_followed_to_the_answer) {
  for (const char* path : {"/archive", "/absolute", "/relative", "/two-hops"}) {
    SCOPED_TRACE(path);
    auto response = transport->get(url(path), "application/octet-stream", 1 << 20);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "the archive");
  }
}

TEST_F(CurlRedirects, a_hop_to_a_refused_address_is_refused_before_any_request_is_sent_there) {
  const std::string target = "http://localhost:" + std::to_string(refused.port()) + "/archive";
  const std::string other = "ftp://127.0.0.1:" + std::to_string(refused.port()) + "/archive";
  for (auto [path, where] :
       {std::pair{"/to-refused", target}, {"/via-allowed-to-refused", target}, {"/to-other-scheme", other}}) {
    SCOPED_TRACE(path);
    auto response = transport->get(url(path), "application/octet-stream", 1 << 20);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "The server redirected to an address that is not allowed: " + where);
  }
  EXPECT_GT(server.connections(), 0);
  EXPECT_EQ(refused.connections(), 0);
}

TEST_F(CurlRedirects, a_sixth_redirect_is_not_followed) {
  auto response = transport->get(url("/loop"), "application/json", 1 << 20);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, "The server redirected more than 5 times");
  EXPECT_EQ(server.connections(), 6);
}

TEST_F(CurlRedirects, a_release_build_sends_nothing_over_plain_http) {
  auto release = makeCurlTransport(false, "velmora-desktop-tests");
  auto response = release->get(url("/archive"), "application/octet-stream", 1 << 20);
  ASSERT_FALSE(response);
  EXPECT_EQ(server.connections(), 0) << "plain HTTP is not even tried by a release build";
}

}  // namespace
