// The drive service end to end: a real devsuite on a port of its own, users signed in through the
// auth service, every request over HTTP.
#include <set>

#include "drive_store.h"
#include "drive_test_support.h"

namespace vl::devsuite::testing {
namespace {

using nlohmann::json;

// Checks folders, names, moves, the Trash, sections, search and quota by sending requests to a
// live suite and comparing statuses, error codes and later listings. DriveTest gives a test its
// own suite and data directory, so nodes from one test do not show in another. folder() and file()
// return ids, which later requests put in their paths or bodies. names() sorts by byte value, so
// expected lists say nothing about the service's own order. Where time matters, the test moves
// clock_ instead of waiting.
TEST_F(DriveTest, folders_list_their_direct_children_and_the_path_down_to_them) {
  auto alice = user("alice@velmora.test");
  const auto a = alice.folder("A");
  const auto b = alice.folder("B", a);
  const auto c = alice.folder("C", b);
  alice.file("top.txt", "top");
  alice.file("in-a.txt", "a", a);

  auto top = alice.list();
  ASSERT_EQ(top.status, 200);
  EXPECT_EQ(names(top), (std::vector<std::string>{"A", "top.txt"}));
  EXPECT_EQ(top.body["path"], json::array());

  auto inA = alice.list(a);
  EXPECT_EQ(names(inA), (std::vector<std::string>{"B", "in-a.txt"}));

  auto inC = alice.list(c);
  ASSERT_EQ(inC.status, 200);
  EXPECT_EQ(inC.body["items"], json::array());
  // The path runs from the top down and ends with the folder that was asked for. A braced list of
  // pairs that start with a string becomes a JSON object, so each step is an object with id and
  // name.
  EXPECT_EQ(
      inC.body["path"],
      (json::array({{{"id", a}, {"name", "A"}}, {{"id", b}, {"name", "B"}}, {{"id", c}, {"name", "C"}}})));

  const auto& node = inA.body["items"][0]["kind"] == "folder" ? inA.body["items"][0] : inA.body["items"][1];
  EXPECT_EQ(node["kind"], "folder");
  EXPECT_EQ(node["parentId"], a);
  EXPECT_FALSE(node["starred"].get<bool>());
  EXPECT_EQ(node["id"].get<std::string>().size(), 22u);
  EXPECT_EQ(node["updatedAt"].get<std::string>().back(), 'Z');

  auto missing = alice.list("NoSuchFolderId");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body.value("error", ""), "folder_not_found");
}

TEST_F(DriveTest, names_are_validated_and_trimmed) {
  auto alice = user("alice@velmora.test");
  // name is json so that the number 42 can be sent as well. The string with a NUL gives its
  // length, as it would otherwise end after the a and count as a valid name. Lengths 255 and 256
  // stand on either side of the limit.
  const struct {
    json name;
    int status;
  } cases[] = {
      {"", 400},
      {"   ", 400},
      {"a/b", 400},
      {std::string("a\0b", 3), 400},
      {"line\nbreak", 400},
      {".", 400},
      {"..", 400},
      {std::string(256, 'x'), 400},
      {42, 400},
      {std::string(255, 'y'), 200},
      {"..hidden", 200},
      {"Résumé ✓", 200},
  };
  for (const auto& c : cases) {
    auto a = alice.post("/api/drive/v1/folders", {{"name", c.name}, {"parentId", nullptr}});
    EXPECT_EQ(a.status, c.status) << c.name.dump();
    if (c.status != 200) {
      EXPECT_EQ(a.body.value("error", ""), "invalid_name") << c.name.dump();
    }
  }
  auto spaced = alice.mkdir("  spaced out  ");
  ASSERT_EQ(spaced.status, 200);
  EXPECT_EQ(spaced.body["node"]["name"], "spaced out");

  const auto id = spaced.body["node"]["id"].get<std::string>();
  for (const char* bad : {"../x", "", ".."}) {
    EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + id, {{"name", bad}}).status, 400) << bad;
  }
  auto renamed = alice.patch("/api/drive/v1/nodes/" + id, {{"name", " Renamed "}});
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(renamed.body["node"]["name"], "Renamed");
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + id, json::object()).status, 400);
  // One PATCH renames or moves, not both, and a body with neither key is refused as well.
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + id, {{"name", "Both"}, {"parentId", nullptr}}).status, 400);
  // Finding nothing shows that the refused request did not carry out its rename half first.
  EXPECT_EQ(names(alice.get("/api/drive/v1/search?q=Both")), std::vector<std::string>{});
  EXPECT_EQ(alice.post("/api/drive/v1/folders", json::array()).status, 400);
}

TEST_F(DriveTest, sibling_names_must_differ) {
  auto alice = user("alice@velmora.test");
  const auto docs = alice.folder("Docs");
  alice.folder("Other");
  EXPECT_EQ(alice.mkdir("Docs").status, 409);
  // Siblings are compared without regard to case, so docs clashes with Docs.
  EXPECT_EQ(alice.mkdir("docs").status, 409);
  EXPECT_EQ(alice.mkdir("Docs", docs).status, 200);  // another folder may hold the same name
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + docs, {{"name", "Other"}}).status, 409);
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + docs, {{"name", "Docs"}}).status, 200);  // its own name
}

TEST_F(DriveTest, a_folder_cannot_move_into_itself_or_below_itself) {
  auto alice = user("alice@velmora.test");
  const auto a = alice.folder("A");
  const auto b = alice.folder("B", a);
  const auto c = alice.folder("C", b);
  const auto f = alice.file("f.txt", "f", c);

  // The chain is A, B, C. Taking C as a target as well shows that the check covers deeper levels
  // and does not stop at direct children.
  for (const auto& target : {a, b, c}) {
    auto refused = alice.patch("/api/drive/v1/nodes/" + a, {{"parentId", target}});
    EXPECT_EQ(refused.status, 422) << target;
    EXPECT_EQ(refused.body.value("error", ""), "move_into_itself");
  }
  EXPECT_EQ(alice.list(b).body["path"].size(), 2u);  // nothing moved

  auto up = alice.patch("/api/drive/v1/nodes/" + c, {{"parentId", nullptr}});
  ASSERT_EQ(up.status, 200);
  EXPECT_EQ(up.body["node"]["parentId"], nullptr);
  EXPECT_EQ(names(alice.list()), (std::vector<std::string>{"A", "C"}));

  auto fileMove = alice.patch("/api/drive/v1/nodes/" + f, {{"parentId", a}});
  ASSERT_EQ(fileMove.status, 200);
  EXPECT_EQ(names(alice.list(a)), (std::vector<std::string>{"B", "f.txt"}));
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + f, {{"parentId", f}}).status, 404);  // a file is no folder
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + f, {{"parentId", "nope"}}).status, 404);

  // C has left A by now, so moving A into C makes no loop. The refusal is 409 for the name, not
  // 422.
  alice.folder("A", c);
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + a, {{"parentId", c}}).status, 409);  // name taken there
}

TEST_F(DriveTest, trashing_a_folder_takes_its_contents_and_restoring_brings_them_back) {
  auto alice = user("alice@velmora.test");
  const auto a = alice.folder("Album");
  const auto sub = alice.folder("Sub", a);
  alice.file("inner.txt", "inner", sub);
  const auto loose = alice.file("loose.txt", "loose", a);
  EXPECT_EQ(alice.post("/api/drive/v1/nodes/" + loose + "/trash").status, 200);  // trashed on its own first

  auto trashed = alice.post("/api/drive/v1/nodes/" + a + "/trash");
  ASSERT_EQ(trashed.status, 200);
  EXPECT_TRUE(trashed.body.is_object());
  EXPECT_EQ(names(alice.list()), std::vector<std::string>{});
  // Sub and inner.txt have no entry of their own, because they went with Album. loose.txt has one,
  // because it was trashed before its folder.
  EXPECT_EQ(names(alice.get("/api/drive/v1/trash")), (std::vector<std::string>{"Album", "loose.txt"}));
  // inner.txt lies two levels below the trashed Album, so hiding files from search and recent has
  // to reach past direct children.
  EXPECT_EQ(names(alice.get("/api/drive/v1/search?q=inner")), std::vector<std::string>{});
  EXPECT_EQ(names(alice.get("/api/drive/v1/recent")), std::vector<std::string>{});
  // A folder in the Trash still shows what went there with it.
  EXPECT_EQ(names(alice.list(a)), std::vector<std::string>{"Sub"});
  // The folder still exists, so the answer is 409 and not 404, but it takes no new children while
  // trashed.
  EXPECT_EQ(alice.mkdir("New", a).status, 409);
  EXPECT_EQ(alice.post("/api/drive/v1/nodes/" + sub + "/restore").status,
            409);  // put back the folder instead

  auto restored = alice.post("/api/drive/v1/nodes/" + a + "/restore");
  ASSERT_EQ(restored.status, 200);
  EXPECT_FALSE(restored.body["node"]["trashed"].get<bool>());
  EXPECT_EQ(names(alice.list()), std::vector<std::string>{"Album"});
  EXPECT_EQ(names(alice.list(a)), std::vector<std::string>{"Sub"});
  EXPECT_EQ(names(alice.list(sub)), std::vector<std::string>{"inner.txt"});
  // loose.txt stays behind: restoring a folder returns what went with it, not what had been
  // trashed separately.
  EXPECT_EQ(names(alice.get("/api/drive/v1/trash")), std::vector<std::string>{"loose.txt"});

  EXPECT_EQ(alice.post("/api/drive/v1/nodes/" + loose + "/restore").status, 200);
  EXPECT_EQ(names(alice.list(a)), (std::vector<std::string>{"Sub", "loose.txt"}));
  EXPECT_EQ(names(alice.get("/api/drive/v1/trash")), std::vector<std::string>{});
}

TEST_F(DriveTest, restoring_into_a_trashed_or_taken_place_lands_safely) {
  auto alice = user("alice@velmora.test");
  const auto folder = alice.folder("Folder");
  const auto note = alice.file("note.txt", "1", folder);
  // The note has to go first to get a Trash entry of its own. Had it gone with the folder,
  // restoring it alone would be refused, as for Sub in the test before.
  alice.post("/api/drive/v1/nodes/" + note + "/trash");
  alice.post("/api/drive/v1/nodes/" + folder + "/trash");
  // Its folder is in the Trash, so the note comes back at the top level.
  auto back = alice.post("/api/drive/v1/nodes/" + note + "/restore");
  ASSERT_EQ(back.status, 200);
  EXPECT_EQ(back.body["node"]["parentId"], nullptr);

  const auto twin = alice.file("twin.txt", "1");
  alice.post("/api/drive/v1/nodes/" + twin + "/trash");
  // file() uploads with copy on conflict, so this one would become twin (1).txt if the trashed
  // twin still held its name. It takes the plain name, and the restored twin gets the number.
  alice.file("twin.txt", "2");
  auto copy = alice.post("/api/drive/v1/nodes/" + twin + "/restore");
  ASSERT_EQ(copy.status, 200);
  EXPECT_EQ(copy.body["node"]["name"], "twin (1).txt");
}

TEST_F(DriveTest, sections_show_starred_shared_and_recent_items) {
  auto alice = user("alice@velmora.test");
  const auto older = alice.file("older.txt", "o");
  clock_.advance(60);
  const auto newer = alice.file("newer.txt", "n");
  const auto folder = alice.folder("Folder");

  auto recent = alice.get("/api/drive/v1/recent");
  ASSERT_EQ(recent.status, 200);
  ASSERT_EQ(recent.body["items"].size(), 2u);  // files only
  EXPECT_EQ(recent.body["items"][0]["name"], "newer.txt");
  clock_.advance(60);
  // A rename counts as a change, so the older file moves ahead of newer.txt.
  alice.patch("/api/drive/v1/nodes/" + older, {{"name", "older-renamed.txt"}});
  EXPECT_EQ(alice.get("/api/drive/v1/recent").body["items"][0]["name"], "older-renamed.txt");

  auto star = alice.post("/api/drive/v1/nodes/" + folder + "/star", {{"starred", true}});
  ASSERT_EQ(star.status, 200);
  EXPECT_TRUE(star.body["node"]["starred"].get<bool>());
  alice.post("/api/drive/v1/nodes/" + newer + "/star", {{"starred", true}});
  EXPECT_EQ(names(alice.get("/api/drive/v1/starred")), (std::vector<std::string>{"Folder", "newer.txt"}));
  alice.post("/api/drive/v1/nodes/" + newer + "/star", {{"starred", false}});
  EXPECT_EQ(names(alice.get("/api/drive/v1/starred")), std::vector<std::string>{"Folder"});
  EXPECT_EQ(alice.post("/api/drive/v1/nodes/" + newer + "/star", {{"starred", "yes"}}).status, 400);
  alice.post("/api/drive/v1/nodes/" + folder + "/trash");
  EXPECT_EQ(names(alice.get("/api/drive/v1/starred")), std::vector<std::string>{});

  auto shared = alice.get("/api/drive/v1/shared");
  ASSERT_EQ(shared.status, 200);
  EXPECT_EQ(shared.body["items"], json::array());
}

TEST_F(DriveTest, search_matches_names_case_insensitively_and_takes_wildcards_literally) {
  auto alice = user("alice@velmora.test");
  alice.file("100% Done.txt", "1");
  alice.file("a_b.txt", "2");
  alice.file("axb.txt", "3");
  const auto gone = alice.file("done-too.txt", "4");
  alice.post("/api/drive/v1/nodes/" + gone + "/trash");

  // Queries are already percent-encoded: %25 arrives as a single percent sign. Read as wildcards
  // in the manner of SQL LIKE, % and _ would match the other names too. An empty query finds
  // nothing instead of everything, and done-too.txt is left out because it is in the Trash.
  const struct {
    const char* query;
    std::vector<std::string> expected;
  } cases[] = {
      {"%25", {"100% Done.txt"}},      {"_", {"a_b.txt"}}, {"DONE", {"100% Done.txt"}},
      {"b.t", {"a_b.txt", "axb.txt"}}, {"nothing", {}},    {"", {}},
  };
  for (const auto& c : cases) {
    auto a = alice.get(std::string("/api/drive/v1/search?q=") + c.query);
    ASSERT_EQ(a.status, 200) << c.query;
    EXPECT_EQ(names(a), c.expected) << c.query;
  }
}

TEST_F(DriveTest, quota_counts_the_bytes_stored) {
  auto alice = user("alice@velmora.test");
  auto empty = alice.get("/api/drive/v1/quota");
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body["used"], 0);
  // The LL suffix keeps the product in 64 bits, since 15 GiB does not fit in a 32-bit int.
  EXPECT_EQ(empty.body["limit"], 15LL * 1024 * 1024 * 1024);
  alice.file("a.bin", std::string(40, 'a'));
  alice.file("b.bin", std::string(5, 'b'));
  EXPECT_EQ(alice.get("/api/drive/v1/quota").body["used"], 45);

  // 45 of 50 bytes are used, which leaves 5, so a file of 6 bytes is the smallest that cannot fit.
  ASSERT_TRUE(DriveStore(ctx()).setQuotaLimit(userId("alice@velmora.test"), 50));
  auto full = alice.upload("c.bin", std::string(6, 'c'));
  EXPECT_EQ(full.status, 413);
  EXPECT_EQ(full.body["error"], "quota_exceeded");
}

}  // namespace
}  // namespace vl::devsuite::testing
