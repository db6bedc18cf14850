// The demo drive as the demo account sees it through the API.
#include "drive_seed.h"

#include <algorithm>
#include <set>

#include "drive_test_support.h"

namespace vl::devsuite::testing {
namespace {

using nlohmann::json;

// Seeds the demo account's drive and a generated folder, then reads both back over HTTP to check
// names, sizes, types, sections and quota. Seeding is called directly on the running suite through
// ctx(), while the checks go through a signed-in DriveClient, so both work on one store. user()
// has to come before userId(), which gives an empty string for an address without an account.
// allFiles() gathers the files that are compared before and after a second seeding.
class SeedTest : public DriveTest {
 protected:
  // Every file of the drive (trash aside), walking folders from the top.
  static std::vector<json> allFiles(DriveClient& c) {
    std::vector<json> files;
    // The empty id makes list() leave out the parent parameter, which asks for the top level. The
    // vector is a stack of folders still to be listed.
    std::vector<std::string> folders = {""};
    while (!folders.empty()) {
      // The listing is fetched before the pop, because back() refers to the string that pop_back()
      // destroys.
      auto listing = c.list(folders.back());
      folders.pop_back();
      for (const auto& item : listing.body["items"]) {
        if (item["kind"] == "folder") {
          folders.push_back(item["id"]);
        } else {
          files.push_back(item);
        }
      }
    }
    return files;
  }
};

TEST_F(SeedTest, the_demo_drive_holds_every_kind_of_file_the_viewers_open) {
  auto demo = user("demo@velmora.test");
  ASSERT_TRUE(seedDemoDrive(ctx(), userId("demo@velmora.test")));

  EXPECT_EQ(names(demo.list()), (std::vector<std::string>{"Documents", "Getting Started.pdf", "Music",
                                                          "Notes.txt", "Old Photos.zip", "Photos", "Projects",
                                                          "Welcome.webm", "backup.vlmr"}));
  auto files = allFiles(demo);
  std::set<std::string> extensions;
  std::int64_t total = 0;
  for (const auto& f : files) {
    const std::string name = f["name"];
    extensions.insert(name.substr(name.rfind('.') + 1));
    total += f["size"].get<std::int64_t>();
    auto content = demo.content(f["id"]);
    ASSERT_EQ(content.status, 200) << name;
    EXPECT_EQ(content.raw.size(), f["size"].get<std::size_t>()) << name;
    EXPECT_EQ(content.header("Content-Type"), f["mime"].get<std::string>()) << name;
    // These formats are zip archives, which begin with PK, so two bytes tell a real container from
    // plain text under an office name.
    if (name.ends_with("x")) {
      EXPECT_EQ(content.raw.substr(0, 2), "PK") << name;  // docx, xlsx, pptx
    }
  }
  for (const char* ext : {"pdf", "docx", "xlsx", "csv", "pptx", "png", "jpg", "svg", "wav", "mp3", "webm",
                          "txt", "md", "json", "zip", "vlmr"}) {
    EXPECT_TRUE(extensions.count(ext)) << ext;
  }

  // A nested folder, and items starred, shared and in the Trash.
  auto projects = demo.list();
  std::string projectsId;
  // Ids are made at run time, so the folder is found by name. Were it absent, projectsId would
  // stay empty and the check below would meet the top level's names and fail.
  for (const auto& item : projects.body["items"]) {
    if (item["name"] == "Projects") projectsId = item["id"];
  }
  EXPECT_EQ(names(demo.list(projectsId)), (std::vector<std::string>{"Website", "config.json"}));
  EXPECT_FALSE(demo.get("/api/drive/v1/starred").body["items"].empty());
  EXPECT_FALSE(demo.get("/api/drive/v1/shared").body["items"].empty());
  EXPECT_EQ(names(demo.get("/api/drive/v1/trash")), (std::vector<std::string>{"Old Stuff", "Old draft.txt"}));
  // The items are read unsorted here, since names() would lose the newest-first order under test.
  EXPECT_EQ(demo.get("/api/drive/v1/recent").body["items"][0]["name"], "Getting Started.pdf");

  auto quota = demo.get("/api/drive/v1/quota");
  EXPECT_EQ(quota.body["limit"], 15LL * 1024 * 1024 * 1024);
  // allFiles() does not reach trashed files, so their bytes must make the used amount strictly
  // larger than total.
  EXPECT_GT(quota.body["used"].get<std::int64_t>(), total);  // the Trash counts too

  // Seeding again changes nothing.
  ASSERT_TRUE(seedDemoDrive(ctx(), userId("demo@velmora.test")));
  EXPECT_EQ(allFiles(demo).size(), files.size());
  EXPECT_EQ(demo.get("/api/drive/v1/quota").body["used"], quota.body["used"]);
}

TEST_F(SeedTest, seeding_leaves_other_users_alone) {
  auto other = user("other@velmora.test");
  user("demo@velmora.test");
  ASSERT_TRUE(seedDemoDrive(ctx(), userId("demo@velmora.test")));
  EXPECT_EQ(other.list().body["items"], json::array());
  EXPECT_EQ(other.get("/api/drive/v1/quota").body["used"], 0);
}

TEST_F(SeedTest, a_generated_folder_holds_the_nodes_asked_for_in_a_shuffled_order) {
  auto demo = user("demo@velmora.test");
  // The result has two layers: an error, or an optional id that is empty when no folder was made.
  auto seeded = seedBulkFolder(ctx(), userId("demo@velmora.test"), "Big", 25);
  ASSERT_TRUE(seeded) << seeded.error().message;
  const auto id = *seeded;
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(names(demo.list()), std::vector<std::string>{"Big"});

  auto listing = demo.list(*id);
  ASSERT_EQ(listing.status, 200);
  const auto listed = names(listing);
  ASSERT_EQ(listed.size(), 25u);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 25u);
  int folders = 0;
  std::vector<int> numbers;
  for (const auto& item : listing.body["items"]) {
    const std::string name = item["name"];
    // stoi stops at the first character that is no digit, so Folder 10 gives 10 and an extension
    // after the number does not matter.
    numbers.push_back(std::stoi(name.substr(name.find_first_of("0123456789"))));
    if (item["kind"] == "folder") {
      ++folders;
      EXPECT_EQ(name, "Folder " + std::to_string(numbers.back()));
      continue;
    }
    // Every file's content is there, as small as the listing says, with its kind's type.
    auto content = demo.content(item["id"]);
    ASSERT_EQ(content.status, 200) << name;
    EXPECT_EQ(content.raw.size(), item["size"].get<std::size_t>()) << name;
    EXPECT_FALSE(item["mime"].get<std::string>().empty()) << name;
  }
  EXPECT_EQ(folders, 2);  // nodes 10 and 20
  std::vector<int> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.front(), 1);
  EXPECT_EQ(sorted.back(), 25);
  // numbers keeps the order of the listing, so a folder returned in ascending order would fail
  // here.
  EXPECT_NE(numbers, sorted);

  // Asking again for a folder of that name changes nothing.
  auto again = seedBulkFolder(ctx(), userId("demo@velmora.test"), "Big", 5);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(again->has_value());
  // The count of 5 differs from the first 25, so a second run that added or replaced nodes would
  // show.
  EXPECT_EQ(names(demo.list(*id)).size(), 25u);
}

TEST_F(SeedTest, a_generated_folder_refuses_a_count_or_name_it_cannot_hold) {
  user("demo@velmora.test");
  const auto demo = userId("demo@velmora.test");
  const struct {
    const char* name;
    int count;
    const char* code;
  } refusals[] = {
      {"Empty", 0, "invalid_count"},
      {"Huge", kMaxBulkNodes + 1, "invalid_count"},
      {"..", 3, "invalid_name"},
  };
  for (const auto& r : refusals) {
    auto refused = seedBulkFolder(ctx(), demo, r.name, r.count);
    ASSERT_FALSE(refused) << r.name;
    EXPECT_EQ(refused.error().code, r.code) << r.name;
  }
  EXPECT_EQ(user("demo@velmora.test").list().body["items"], json::array());
}

}  // namespace
}  // namespace vl::devsuite::testing
