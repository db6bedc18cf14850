// devsuite: the suite's outside services on one machine (suite site, auth service, drive service,
// update server) for development and tests. Not part of the product.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "drive_seed.h"
#include "settings.h"
#include "suite.h"

namespace {

namespace fs = std::filesystem;
using vl::devsuite::Settings;

struct Options {
  fs::path dataDir;
  fs::path siteDir;
  std::optional<int> port;
  bool seed = false;
  std::vector<vl::devsuite::Suite::BulkFolder> bulkFolders;
};

constexpr const char* kUsage =
    "usage: devsuite --data-dir DIR [--port N] [--seed [--seed-folder NAME=COUNT]...] [--site-dir DIR]\n";

// "Big=20000": a generated folder of the demo drive named Big holding 20,000 nodes.
std::optional<vl::devsuite::Suite::BulkFolder> parseBulkFolder(const std::string& text) {
  const auto equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0) return std::nullopt;
  const auto digits = text.substr(equals + 1);
  if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int count = std::stoi(digits);
  if (count < 1 || count > vl::devsuite::kMaxBulkNodes) return std::nullopt;
  return vl::devsuite::Suite::BulkFolder{text.substr(0, equals), count};
}

std::optional<int> parsePort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  int port = std::stoi(text);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Gives the options, or prints what is wrong and gives nothing.
std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--seed") {
      options.seed = true;
    } else if (arg == "--seed-folder") {
      auto v = value();
      auto folder = v ? parseBulkFolder(*v) : std::nullopt;
      if (!folder) {
        std::cerr << "devsuite: --seed-folder needs NAME=COUNT with a count from 1 to "
                  << vl::devsuite::kMaxBulkNodes << ", got '" << v.value_or("") << "'\n";
        return std::nullopt;
      }
      options.bulkFolders.push_back(std::move(*folder));
    } else if (arg == "--data-dir" || arg == "--site-dir" || arg == "--port") {
      auto v = value();
      if (!v || v->empty()) {
        std::cerr << "devsuite: " << arg << " needs a value\n" << kUsage;
        return std::nullopt;
      }
      if (arg == "--data-dir") options.dataDir = *v;
      if (arg == "--site-dir") options.siteDir = *v;
      if (arg == "--port") {
        options.port = parsePort(*v);
        if (!options.port) {
          std::cerr << "devsuite: --port must be a number from 1 to 65535, got '" << *v << "'\n";
          return std::nullopt;
        }
      }
    } else {
      std::cerr << "devsuite: unknown argument '" << arg << "'\n" << kUsage;
      return std::nullopt;
    }
  }
  if (!options.bulkFolders.empty() && !options.seed) {
    std::cerr << "devsuite: --seed-folder fills the demo drive and needs --seed\n" << kUsage;
    return std::nullopt;
  }
  if (options.dataDir.empty()) {
    std::cerr << "devsuite: --data-dir is required\n" << kUsage;
    return std::nullopt;
  }
  if (options.siteDir.empty()) {
    // The build assembles the site next to the executable.
    options.siteDir = fs::read_symlink("/proc/self/exe").parent_path() / "site";
  }
  return options;
}

// Says why devsuite cannot run and gives the exit status for it.
int failed(const vl::Error& error) {
  std::cerr << "devsuite: " << error.message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parseOptions(argc, argv);
  if (!options) return 2;

  Settings settings = vl::devsuite::profileSettings();
  if (auto read = vl::devsuite::applyEnvironment(settings); !read) {
    std::cerr << "devsuite: " << read.error().message << "\n";
    return 2;
  }
  if (options->port) settings.port = *options->port;
  if (!fs::is_directory(options->siteDir)) {
    std::cerr << "devsuite: the site folder " << options->siteDir
              << " does not exist (build the page first)\n";
    return 1;
  }

  // SIGTERM and SIGINT are taken by sigwait below rather than by a handler, so that every server thread
  // (which inherits this mask) keeps running until the main thread stops them in order.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Every failure devsuite expects is a value; the catch only turns a bug's exception into a message.
  try {
    auto opened = vl::devsuite::Suite::open(std::move(settings), options->dataDir, options->siteDir);
    if (!opened) return failed(opened.error());
    auto& suite = **opened;
    if (options->seed) {
      if (auto seeded = suite.seed(options->bulkFolders); !seeded) return failed(seeded.error());
    }
    if (auto bound = suite.bind(); !bound) return failed(bound.error());
    suite.start();
    std::cout << "devsuite listening on http://" << vl::devsuite::kSiteAddress << ":" << suite.port()
              << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    suite.stop();
  } catch (const std::exception& e) {
    std::cerr << "devsuite: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
