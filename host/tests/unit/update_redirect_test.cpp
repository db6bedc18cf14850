// The updater's libcurl transport follows redirects itself and checks every hop against the updater's
// rule before sending anything there, whether it runs in this process or in the update helper program as
// it does for the host. A loopback server answers from a table of redirects; a second listener stands
// where a refused redirect points and counts the connections it receives.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "loopback_server.h"
#include "update_test_support.h"

namespace {

using vl::updatetest::LoopbackServer;
using vl::updatetest::transportNamed;

std::string redirect(int status, const std::string& location) {
  return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class CurlRedirects : public ::testing::TestWithParam<std::string> {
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
  std::shared_ptr<vl::update::HttpTransport> transport = transportNamed(GetParam(), true);

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
};

TEST_P(CurlRedirects, hops_to_allowed_addresses_are_followed_to_the_answer) {
  for (const char* path : {"/archive", "/absolute", "/relative", "/two-hops"}) {
    SCOPED_TRACE(path);
    auto response = transport->get(url(path), "application/octet-stream", 1 << 20);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "the archive");
  }
}

TEST_P(CurlRedirects, a_hop_to_a_refused_address_is_refused_before_any_request_is_sent_there) {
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

TEST_P(CurlRedirects, a_sixth_redirect_is_not_followed) {
  auto response = transport->get(url("/loop"), "application/json", 1 << 20);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, "The server redirected more than 5 times");
  EXPECT_EQ(server.connections(), 6);
}

TEST_P(CurlRedirects, a_release_build_sends_nothing_over_plain_http) {
  auto release = transportNamed(GetParam(), false);
  auto response = release->get(url("/archive"), "application/octet-stream", 1 << 20);
  ASSERT_FALSE(response);
  EXPECT_EQ(server.connections(), 0) << "plain HTTP is not even tried by a release build";
}

INSTANTIATE_TEST_SUITE_P(IoKinds, CurlRedirects, ::testing::ValuesIn(vl::updatetest::kIoKinds),
                         [](const auto& info) { return info.param; });

}  // namespace
