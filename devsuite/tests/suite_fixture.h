#pragma once

// Runs a whole devsuite in the test process, on a free port of its own (never the dev port), over a
// fresh data directory and a small site folder, with a clock the test moves.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "settings.h"
#include "suite.h"
#include "test_support.h"

namespace vl::devsuite::testing {

class SuiteFixture : public ::testing::Test {
 protected:
  // Tests may change settings before calling startSuite().
  void startSuite(bool seed = true) {
    writeSite();
    settings.port = 0;
    auto opened = Suite::open(settings, data.path(), site.path(), clock.clock());
    ASSERT_TRUE(opened) << opened.error().message;
    suite = std::move(*opened);
    if (seed) {
      auto seeded = suite->seed();
      ASSERT_TRUE(seeded) << seeded.error().message;
    }
    auto bound = suite->bind();
    ASSERT_TRUE(bound) << bound.error().message;
    suite->start();
  }
  void TearDown() override {
    if (suite) suite->stop();
  }

  int port() const { return suite->port(); }
  httplib::Client client(const char* address) {
    httplib::Client c(address, port());
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
  }
  httplib::Headers apiHeaders() const { return {{"apikey", settings.anonKey}}; }

  void writeFile(const std::string& relative, const std::string& text) {
    auto file = site.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  virtual void writeSite() {
    writeFile("desktop/index.html", "<!doctype html><title>Velmora Desktop</title>");
    writeFile("favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  }

  Settings settings = profileSettings();
  TempDir data, site;
  FakeClock clock;
  std::unique_ptr<Suite> suite;
};

}  // namespace vl::devsuite::testing
