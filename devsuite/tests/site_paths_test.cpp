#include "site_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace vl::devsuite {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A site folder with a page, a nested file, a secret beside the site and links that point out of it.
class SitePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root() / "desktop/index.html", "page");
    writeFile(root() / "desktop/app/index-abc.js", "script");
    writeFile(root() / "signup/index.html", "signup");
    writeFile(dir.path() / "secret.txt", "secret");
    fs::create_directories(root() / "empty");
    fs::create_symlink(dir.path() / "secret.txt", root() / "leak.txt");
    fs::create_directory_symlink(dir.path(), root() / "up");
    fs::create_symlink(root() / "desktop/index.html", root() / "inside.html");
  }
  fs::path root() const { return dir.path() / "site"; }
  std::optional<fs::path> resolve(const std::string& target) {
    // httplib hands handlers the percent-decoded path; the tests give both forms as a server sees them.
    return resolveSiteFile(root(), target,
                           httplib::detail::decode_url(target.substr(0, target.find('?')), false));
  }

  TempDir dir;
};

TEST_F(SitePathsTest, ServesFilesAndFolderIndexes) {
  struct Case {
    const char* target;
    const char* file;
  } cases[] = {
      {"/desktop/", "desktop/index.html"},
      {"/desktop/index.html", "desktop/index.html"},
      {"/desktop/app/index-abc.js", "desktop/app/index-abc.js"},
      {"/desktop/app/index-abc.js?v=1", "desktop/app/index-abc.js"},
      {"/signup/", "signup/index.html"},
      {"/desktop/%61pp/index-abc.js", "desktop/app/index-abc.js"},
      {"/inside.html", "desktop/index.html"},
  };
  for (const auto& c : cases) {
    auto file = resolve(c.target);
    ASSERT_TRUE(file.has_value()) << c.target;
    EXPECT_EQ(*file, fs::canonical(root() / c.file)) << c.target;
  }
}

TEST_F(SitePathsTest, RefusesEverythingThatLeavesTheSiteOrIsNoFile) {
  for (const char* target : {
           "/../secret.txt",
           "/desktop/../../secret.txt",
           "/desktop/../index.html",
           "/%2e%2e/secret.txt",
           "/%2E%2E/secret.txt",
           "/desktop/%2e%2e/%2e%2e/secret.txt",
           "/..%2fsecret.txt",
           "/desktop%2findex.html",
           "/..%5csecret.txt",
           "/desktop\\..\\..\\secret.txt",
           "/desktop/index.html%00.png",
           "/./desktop/index.html",
           "//etc/passwd",
           "/desktop//index.html",
           "/leak.txt",
           "/up/secret.txt",
           "/missing.html",
           "/empty/",
           "/desktop",
           "",
           "etc/passwd",
       }) {
    EXPECT_FALSE(resolve(target).has_value()) << target;
  }
  // An absolute path given as the decoded path is not taken as one.
  EXPECT_FALSE(resolveSiteFile(root(), "/etc/passwd", "/etc/passwd").has_value());
  // A NUL that reaches the decoded path is refused even without its encoded form in the target.
  EXPECT_FALSE(resolveSiteFile(root(), "/x", std::string("/desktop/index.html\0.png", 24)).has_value());
}

}  // namespace
}  // namespace vl::devsuite
