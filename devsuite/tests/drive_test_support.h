#pragma once

// A real devsuite in-process for the drive tests: the whole suite on a free port, users signed in
// through the auth service's password grant, and a small JSON client for the drive's API.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "auth_internal.h"
#include "crypto.h"
#include "settings.h"
#include "suite.h"
#include "test_support.h"

namespace vl::devsuite::testing {

// nlohmann::json moves without throwing (its move constructor is noexcept), but clang-tidy follows a
// throw inside it into the implicit move of this struct.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Answer {
  int status = 0;
  nlohmann::json body;
  std::string raw;
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// The drive API as one user sees it.
class DriveClient {
 public:
  DriveClient(int port, std::string token) : client_(kSiteAddress, port), token_(std::move(token)) {}

  Answer get(const std::string& path, httplib::Headers extra = {}) {
    return wrap(client_.Get(path, with(std::move(extra))));
  }
  Answer post(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) {
    return wrap(client_.Post(path, with({}), body.dump(), "application/json"));
  }
  Answer patch(const std::string& path, const nlohmann::json& body) {
    return wrap(client_.Patch(path, with({}), body.dump(), "application/json"));
  }
  Answer put(const std::string& path, const std::string& bytes) {
    return wrap(client_.Put(path, with({}), bytes, "application/octet-stream"));
  }
  Answer del(const std::string& path) { return wrap(client_.Delete(path, with({}))); }

  // Operations of the drive client, by their paths.
  Answer list(const std::string& parent = "") {
    return get("/api/drive/v1/list" + (parent.empty() ? "" : "?parent=" + parent));
  }
  Answer mkdir(const std::string& name, const nlohmann::json& parentId = nullptr) {
    return post("/api/drive/v1/folders", {{"name", name}, {"parentId", parentId}});
  }
  Answer content(const std::string& id, httplib::Headers extra = {}) {
    return get("/api/drive/v1/nodes/" + id + "/content", std::move(extra));
  }

  // Creates a folder and gives its id; fails the test when it cannot.
  std::string folder(const std::string& name, const nlohmann::json& parentId = nullptr) {
    auto a = mkdir(name, parentId);
    EXPECT_EQ(a.status, 200) << a.raw;
    return a.body["node"].value("id", "");
  }

  // Uploads bytes in chunks of `chunk` bytes and commits them with their digest; gives the commit's answer.
  Answer upload(const std::string& name, const std::string& bytes, const nlohmann::json& parentId = nullptr,
                const std::string& mime = "text/plain", const char* onConflict = "copy") {
    nlohmann::json create = {{"parentId", parentId},
                             {"name", name},
                             {"size", bytes.size()},
                             {"mime", mime},
                             {"device", "Velmora Desktop"}};
    if (onConflict) create["onConflict"] = onConflict;
    auto created = post("/api/drive/v1/uploads", create);
    if (created.status != 200) return created;
    const auto id = created.body["id"].get<std::string>();
    const auto chunk = created.body["chunkBytes"].get<std::size_t>();
    std::size_t i = 0;
    do {
      auto sent = put(chunkPath(id, i), bytes.substr(std::min(bytes.size(), i * chunk), chunk));
      if (sent.status != 200) return sent;
      ++i;
    } while (i * chunk < bytes.size());
    return post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", vl::devsuite::sha256Hex(bytes)}});
  }

  // Uploads a file and gives its node id.
  std::string file(const std::string& name, const std::string& bytes,
                   const nlohmann::json& parentId = nullptr) {
    auto a = upload(name, bytes, parentId);
    EXPECT_EQ(a.status, 200) << a.raw;
    return a.body["node"].value("id", "");
  }

  static std::string chunkPath(const std::string& uploadId, std::size_t i) {
    return "/api/drive/v1/uploads/" + uploadId + "/chunks/" + std::to_string(i);
  }

  const std::string& token() const { return token_; }

 private:
  httplib::Headers with(httplib::Headers extra) const {
    if (!token_.empty()) extra.emplace("Authorization", "Bearer " + token_);
    return extra;
  }
  static Answer wrap(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.raw = r->body;
    a.headers = r->headers;
    a.body = nlohmann::json::parse(r->body, nullptr, false);
    return a;
  }

  httplib::Client client_;
  std::string token_;
};

// The names of the items of a listing answer.
inline std::vector<std::string> names(const Answer& a) {
  std::vector<std::string> out;
  for (const auto& item : a.body["items"]) out.push_back(item["name"]);
  std::sort(out.begin(), out.end());
  return out;
}

// One devsuite per test, on a fresh data directory and a free port, with a clock the test moves.
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Small chunks keep multi-chunk uploads small.
    setenv("VL_DEVSUITE_CHUNK_BYTES", "16", 1);
    Settings settings = profileSettings();
    settings.port = 0;
    settings.accessTtlSeconds = 3600;
    adjust(settings);
    startSuite(settings);
  }
  // Fixtures change the settings of their suite here.
  virtual void adjust(Settings& /*settings*/) {}

  // Starts a suite over the data directory, as the program does (also again after stopSuite()).
  void startSuite(const Settings& settings) {
    auto opened = Suite::open(settings, dataDir(), site_.path(), clock_.clock());
    ASSERT_TRUE(opened) << opened.error().message;
    suite_ = std::move(*opened);
    auto bound = suite_->bind();
    ASSERT_TRUE(bound) << bound.error().message;
    suite_->start();
  }
  void stopSuite() {
    suite_->stop();
    suite_.reset();
  }
  void TearDown() override {
    if (suite_) suite_->stop();
    unsetenv("VL_DEVSUITE_CHUNK_BYTES");
  }

  Context& ctx() { return suite_->context(); }
  // The data directory sits alone in a folder of the test's own, so that a test can see whether
  // anything was written beside it.
  std::filesystem::path dataDir() const { return data_.path() / "data"; }
  int port() { return suite_->port(); }

  // A confirmed account, signed in through the auth service's password grant.
  DriveClient user(const std::string& email) {
    auto account = authsvc::ensureAccount(ctx(), email, "correct horse battery", email, true);
    EXPECT_TRUE(account) << account.error().message;
    httplib::Client auth(kAuthAddress, port());
    auto r = auth.Post("/auth/v1/token?grant_type=password", {{"apikey", ctx().settings.anonKey}},
                       nlohmann::json{{"email", email}, {"password", "correct horse battery"}}.dump(),
                       "application/json");
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    auto body = nlohmann::json::parse(r ? r->body : "{}", nullptr, false);
    return DriveClient(port(), body.value("access_token", ""));
  }

  std::string userId(const std::string& email) {
    auto account = authsvc::findAccountByEmail(ctx().db, email);
    return account && *account ? (*account)->id : "";
  }

  TempDir data_, site_;
  FakeClock clock_{systemNow()};
  std::unique_ptr<Suite> suite_;
};

}  // namespace vl::devsuite::testing
