/*
 * Exercises the SQLite store through its public calls: opening, per-module migrations, prepared
 * statements with bound values, and transactions. The fixture opens a fresh database file in a
 * temporary directory before each test body runs. A test then builds its tables through a
 * migration, acts on them, and checks both the returned result and what the tables hold
 * afterwards. Failures are expected back as values; the exception is one thrown inside a
 * transaction body, which has to reach the caller after the rollback.
 */
#include "db.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vl::devsuite {
namespace {

using testing::TempDir;

// Every failure of the store is a value with the code the services answer as a bare 500.
void expectStoreFailure(const Error& error) {
  EXPECT_EQ(error.code, kUnexpectedFailure) << error.message;
  EXPECT_EQ(error.status, 500) << error.message;
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::open(dir.path() / "store.sqlite3");
    // A fatal failure here makes GoogleTest skip the test body, so no test dereferences a null db.
    ASSERT_TRUE(opened) << opened.error().message;
    db = std::move(*opened);
  }
  // Runs a statement the test expects to work.
  void run(std::string_view sql) {
    auto ran = db->run(sql);
    // ASSERT leaves this helper but not the calling test, which goes on after the failure has been
    // recorded.
    ASSERT_TRUE(ran) << ran.error().message;
  }
  void migrateOk(std::string_view module, std::initializer_list<std::string_view> steps) {
    auto migrated = migrate(*db, module, steps);
    ASSERT_TRUE(migrated) << migrated.error().message;
  }
  int version(std::string_view module) {
    auto found = schemaVersion(*db, module);
    EXPECT_TRUE(found) << found.error().message;
    // -1 cannot be mistaken for a real answer, since a module that was never migrated reports 0.
    return found ? *found : -1;
  }
  std::int64_t count(std::string_view table) {
    // SQL parameters cannot stand for a table name, so the name is spliced into the text. Pass
    // literals here.
    auto st = db->prepare("SELECT count(*) FROM " + std::string(table));
    EXPECT_TRUE(st && st->step().ok());
    return st ? st->int64(0) : -1;
  }

  // Declared before db so that it is destroyed after it: the connection closes before the
  // directory object goes away.
  TempDir dir;
  std::unique_ptr<Db> db;
};

TEST_F(DbTest, MigrationStepsRunOnceAndLaterStepsMigrateForward) {
  migrateOk("notes", {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"});
  EXPECT_EQ(version("notes"), 1);
  ASSERT_TRUE(db->run("INSERT INTO notes (text) VALUES (?1)", "kept"));

  // Running the same list again changes nothing (the CREATE would fail if it ran twice).
  migrateOk("notes", {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"});
  // A step appended later runs on the existing data.
  migrateOk("notes", {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)",
                      "ALTER TABLE notes ADD COLUMN starred INTEGER NOT NULL DEFAULT 0"});
  EXPECT_EQ(version("notes"), 2);
  auto st = db->prepare("SELECT text, starred FROM notes");
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->text(0), "kept");
  // The row was inserted before the column existed, so it reads the default given by the ALTER.
  EXPECT_EQ(st->int64(1), 0);
}

TEST_F(DbTest, ModulesAreVersionedSeparatelyAndSurviveReopening) {
  migrateOk("a", {"CREATE TABLE a1 (x)", "CREATE TABLE a2 (x)"});
  migrateOk("b", {"CREATE TABLE b1 (x)"});
  // Closing first matters: assigning alone would open the second connection while the first was
  // still holding the file.
  db.reset();
  db = Db::open(dir.path() / "store.sqlite3").value();
  EXPECT_EQ(version("a"), 2);
  EXPECT_EQ(version("b"), 1);
  EXPECT_EQ(version("c"), 0);
}

TEST_F(DbTest, AFailingStepLeavesTheSchemaWhereItWas) {
  migrateOk("m", {"CREATE TABLE t (x)"});
  // The stored version is 1, so the first step is skipped, the second creates u, and the third
  // fails inside the same migration.
  auto broken = migrate(*db, "m", {"CREATE TABLE t (x)", "CREATE TABLE u (y)", "THIS IS NOT SQL"});
  ASSERT_FALSE(broken);
  expectStoreFailure(broken.error());
  EXPECT_EQ(version("m"), 1);
  // The step before the broken one was rolled back with it.
  auto gone = db->prepare("SELECT y FROM u");
  // SQLite resolves table names when it compiles a statement, so a missing table already fails in
  // prepare, before any step.
  ASSERT_FALSE(gone);
  expectStoreFailure(gone.error());
}

TEST_F(DbTest, AStoreFromANewerDevsuiteIsRefused) {
  migrateOk("m", {"CREATE TABLE t (x)", "CREATE TABLE u (x)"});
  // The store is at version 2 but this list has one step, as if an older program had opened it.
  auto older = migrate(*db, "m", {"CREATE TABLE t (x)"});
  ASSERT_FALSE(older);
  expectStoreFailure(older.error());
  EXPECT_EQ(version("m"), 2);
}

TEST_F(DbTest, AStoreThatCannotBeOpenedIsRefused) {
  // SQLite can create a missing database file but not a missing folder above it.
  auto opened = Db::open(dir.path() / "no-such-folder" / "store.sqlite3");
  ASSERT_FALSE(opened);
  expectStoreFailure(opened.error());
}

TEST_F(DbTest, BoundTextStaysDataEvenWhenItLooksLikeSql) {
  migrateOk("m", {"CREATE TABLE t (name TEXT)"});
  const std::string hostile = "x'); DROP TABLE t; --";
  // Spliced into the statement, the quote would end the literal and the DROP would follow as SQL.
  ASSERT_TRUE(db->run("INSERT INTO t (name) VALUES (?1)", hostile));
  auto st = db->prepare("SELECT name FROM t WHERE name = ?1", hostile);
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->text(0), hostile);
}

TEST_F(DbTest, OnlyOneStatementIsAcceptedPerPrepare) {
  migrateOk("m", {"CREATE TABLE t (x)"});
  auto two = db->prepare("SELECT 1; DROP TABLE t");
  ASSERT_FALSE(two);
  expectStoreFailure(two.error());
  // A trailing semicolon with nothing after it still counts as one statement.
  EXPECT_TRUE(db->prepare("SELECT 1;"));
  EXPECT_EQ(count("t"), 0);
}

TEST_F(DbTest, AFailingStatementIsAValueAndLeavesTheStoreUsable) {
  migrateOk("m", {"CREATE TABLE t (x INTEGER UNIQUE)"});
  run("INSERT INTO t (x) VALUES (1)");
  auto duplicate = db->run("INSERT INTO t (x) VALUES (1)");
  ASSERT_FALSE(duplicate);
  expectStoreFailure(duplicate.error());
  run("INSERT INTO t (x) VALUES (2)");
  EXPECT_EQ(count("t"), 2);
}

TEST_F(DbTest, ATransactionThatGivesAnErrorIsRolledBackAndPassesItOn) {
  migrateOk("m", {"CREATE TABLE t (x INTEGER)"});
  auto refused = db->transaction([&]() -> Result<int> {
    VL_TRY(db->run("INSERT INTO t (x) VALUES (1)"));
    // The insert has succeeded by now, so the rollback is caused by the returned error alone and
    // not by a failing statement.
    return fail(409, "refused", "stop");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "refused");
  EXPECT_EQ(count("t"), 0);
  // The store takes the next transaction as usual.
  auto committed = db->transaction([&]() -> Result<int> { return db->run("INSERT INTO t (x) VALUES (2)"); });
  ASSERT_TRUE(committed) << committed.error().message;
  // The value returned by the body comes through the commit to the caller.
  EXPECT_EQ(*committed, 1);
  EXPECT_EQ(count("t"), 1);
}

TEST_F(DbTest, ATransactionThatThrowsIsRolledBack) {
  migrateOk("m", {"CREATE TABLE t (x INTEGER)"});
  // The cast discards the result, which is never produced because the body throws.
  EXPECT_THROW((void)db->transaction([&]() -> Result<void> {
    VL_TRY(db->run("INSERT INTO t (x) VALUES (1)"));
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(count("t"), 0);
}

TEST_F(DbTest, NullsAndOptionalsRoundTrip) {
  migrateOk("m", {"CREATE TABLE t (a TEXT, b INTEGER)"});
  ASSERT_TRUE(db->run("INSERT INTO t (a, b) VALUES (?1, ?2)", std::optional<std::string>(),
                      std::optional<std::int64_t>(7)));
  auto st = db->prepare("SELECT a, b FROM t");
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->step().value());
  EXPECT_FALSE(st->optText(0).has_value());
  // An optional equals 7 only when it holds 7, so a NULL read back would fail here too.
  EXPECT_EQ(st->optInt64(1), 7);
}

}  // namespace
}  // namespace vl::devsuite
