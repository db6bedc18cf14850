/*
 * Checks the files compiled into the program against the page build on disk under `kDist`. Content
 * checks read the original bytes and compare them with what `lookupEmbeddedFile` decodes, so the
 * build folder must still match at test time. The keys from `embeddedPageTable` are also compared
 * with the paths found on disk, which catches stale entries as well as absent ones.
 */
#include "embedded_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "embedded_page_table.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

const fs::path kDist = VL_EMBEDDED_PAGE_DIST;

// Binary mode keeps line endings as they are. A file that cannot be opened yields an empty string,
// not an error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(EmbeddedPage, IndexIsTheBuiltDocument) {
  auto index = lookupEmbeddedFile("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(*index, readFile(kDist / "index.html"));
  EXPECT_NE(index->find("/desktop/app/"), std::string::npos) << "the document is built for /desktop/";
}

// Every file of the page build is a key, with exactly its bytes, and there is no other key.
TEST(EmbeddedPage, EveryEntryDecodesToThePageBuild) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    if (!entry.is_regular_file()) continue;
    const std::string key = "/" + fs::relative(entry.path(), kDist).generic_string();
    files.insert(key);
    auto decoded = lookupEmbeddedFile(key);
    ASSERT_TRUE(decoded.has_value()) << key;
    EXPECT_EQ(*decoded, readFile(entry.path())) << key;
  }
  std::set<std::string> keys;
  for (const auto& entry : embeddedPageTable()) {
    // Building the string without a length stops at the first NUL, so equality shows that the key
    // is terminated and holds none inside.
    EXPECT_EQ(std::string(entry.key).size(), entry.keyLength);
    // The constant leaves room for tiny files: a 100-byte file must be stored in under 264, an
    // empty one in under 64.
    EXPECT_LT(entry.dataLength, 64 + 2 * readFile(kDist / std::string(entry.key).substr(1)).size())
        << entry.key;
    keys.insert(std::string(entry.key, entry.keyLength));
  }
  EXPECT_EQ(keys, files);
}

// The comparison is exact: no default document, no case folding, no prefix, no leading-slash fix-up.
TEST(EmbeddedPage, OnlyExactKeysMatch) {
  std::string someAppFile;
  for (const auto& entry : embeddedPageTable())
    if (std::string_view(entry.key).starts_with("/app/")) someAppFile = entry.key;
  ASSERT_FALSE(someAppFile.empty());
  // The last entry is `/index.html` plus a NUL, 12 bytes in all, so a comparison that stopped at
  // the NUL would wrongly match it.
  const std::string misses[] = {
      "",
      "/",
      "index.html",
      "/INDEX.HTML",
      "/index.html/",
      "/index.htm",
      "/index.html?x=1",
      "//index.html",
      "/desktop/index.html",
      "/desktop" + someAppFile,
      someAppFile.substr(1),
      someAppFile + " ",
      std::string("/index.html\0", 12),
  };
  for (const auto& path : misses) EXPECT_FALSE(lookupEmbeddedFile(path).has_value()) << "'" << path << "'";
  EXPECT_TRUE(lookupEmbeddedFile(someAppFile).has_value());
}

// Each lookup decodes into a buffer of its own.
TEST(EmbeddedPage, LookupsReturnIndependentBuffers) {
  auto first = lookupEmbeddedFile("/index.html");
  auto second = lookupEmbeddedFile("/index.html");
  ASSERT_TRUE(first && second);
  (*first)[0] = '#';
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*second, readFile(kDist / "index.html"));
}

}  // namespace
}  // namespace vl
