/*
 * Runs the SQLite wrapper against a real store file in a temporary directory. Most tests first
 * create their tables through migrate, which records a version per module name, and then use
 * prepare, run or transaction on the same connection. Failures are expected as DbError, except
 * that an exception thrown inside a transaction reaches the caller unchanged.
 */
#include "db.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vl::devsuite {
namespace {

using testing::TempDir;

class DbTest : public ::testing::Test {
 protected:
  // Declared before db, whose initializer needs the path. Members are destroyed in reverse order,
  // so the database closes before the directory object goes.
  TempDir dir;
  std::unique_ptr<Db> db = Db::open(dir.path() / "store.sqlite3");
};

TEST_F(DbTest, MigrationStepsRunOnceAndLaterStepsMigrateForward) {
  migrate(*db, "notes", {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"});
  EXPECT_EQ(schemaVersion(*db, "notes"), 1);
  // This row must survive the later ALTER TABLE and receive the new column's default.
  db->run("INSERT INTO notes (text) VALUES (?1)", "kept");

  // Running the same list again changes nothing (the CREATE would fail if it ran twice).
  migrate(*db, "notes", {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"});
  // A step appended later runs on the existing data.
  migrate(*db, "notes",
          {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)",
           "ALTER TABLE notes ADD COLUMN starred INTEGER NOT NULL DEFAULT 0"});
  EXPECT_EQ(schemaVersion(*db, "notes"), 2);
  auto st = db->prepare("SELECT text, starred FROM notes");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "kept");
  EXPECT_EQ(st.int64(1), 0);
}

TEST_F(DbTest, ModulesAreVersionedSeparatelyAndSurviveReopening) {
  migrate(*db, "a", {"CREATE TABLE a1 (x)", "CREATE TABLE a2 (x)"});
  migrate(*db, "b", {"CREATE TABLE b1 (x)"});
  // Closes the first connection before the file is opened again, so the versions below are read
  // from disk. Assigning directly would open the second while the first was still live.
  db.reset();
  db = Db::open(dir.path() / "store.sqlite3");
  EXPECT_EQ(schemaVersion(*db, "a"), 2);
  EXPECT_EQ(schemaVersion(*db, "b"), 1);
  // A module that was never migrated has version 0.
  EXPECT_EQ(schemaVersion(*db, "c"), 0);
}

TEST_F(DbTest, AFailingStepLeavesTheSchemaWhereItWas) {
  migrate(*db, "m", {"CREATE TABLE t (x)"});
  // The first step is already recorded, so the run begins at the second: u is created, then the
  // third step fails.
  EXPECT_THROW(migrate(*db, "m", {"CREATE TABLE t (x)", "CREATE TABLE u (y)", "THIS IS NOT SQL"}), DbError);
  EXPECT_EQ(schemaVersion(*db, "m"), 1);
  // The step before the broken one was rolled back with it.
  EXPECT_THROW(db->prepare("SELECT y FROM u"), DbError);
}

TEST_F(DbTest, AStoreFromANewerDevsuiteIsRefused) {
  migrate(*db, "m", {"CREATE TABLE t (x)", "CREATE TABLE u (x)"});
  // The store records two steps for m but the list knows only one, so migrate throws rather than
  // carry on.
  EXPECT_THROW(migrate(*db, "m", {"CREATE TABLE t (x)"}), DbError);
}

TEST_F(DbTest, BoundTextStaysDataEvenWhenItLooksLikeSql) {
  migrate(*db, "m", {"CREATE TABLE t (name TEXT)"});
  const std::string hostile = "x'); DROP TABLE t; --";
  db->run("INSERT INTO t (name) VALUES (?1)", hostile);
  auto st = db->prepare("SELECT name FROM t WHERE name = ?1");
  st.bind(1, hostile);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), hostile);
}

TEST_F(DbTest, OnlyOneStatementIsAcceptedPerPrepare) {
  migrate(*db, "m", {"CREATE TABLE t (x)"});
  // A trailing semicolon is fine, but a second statement after it is refused.
  EXPECT_THROW(db->prepare("SELECT 1; DROP TABLE t"), DbError);
  EXPECT_NO_THROW(db->prepare("SELECT 1;"));
}

TEST_F(DbTest, ATransactionThatThrowsIsRolledBack) {
  migrate(*db, "m", {"CREATE TABLE t (x INTEGER)"});
  EXPECT_THROW(db->transaction([&] {
    db->run("INSERT INTO t (x) VALUES (1)");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  auto st = db->prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(st.step());
  // The insert ran before the throw, so a count of 0 shows it was undone.
  EXPECT_EQ(st.int64(0), 0);
}

TEST_F(DbTest, NullsAndOptionalsRoundTrip) {
  migrate(*db, "m", {"CREATE TABLE t (a TEXT, b INTEGER)"});
  // An empty optional is stored as NULL and must read back as empty, not as an empty string.
  db->run("INSERT INTO t (a, b) VALUES (?1, ?2)", std::optional<std::string>(),
          std::optional<std::int64_t>(7));
  auto st = db->prepare("SELECT a, b FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_FALSE(st.optText(0).has_value());
  EXPECT_EQ(st.optInt64(1), 7);
}

}  // namespace
}  // namespace vl::devsuite
