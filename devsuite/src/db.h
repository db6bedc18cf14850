#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace vl::devsuite {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// Every failure of the store (disk full, corrupt file, a bug in a statement) is an unexpectedFailure
// (errors.h) naming what failed: request handlers pass it on, and the services answer it with a bare 500.

// One prepared statement. Values only ever reach SQL through bind(); SQL text is always a constant of
// the calling module, never built from input.
class Statement {
 public:
  // Prepares exactly one SQL command: text after it, other than spaces and semicolons, is refused.
  static Result<Statement> prepare(sqlite3* db, std::string_view sql);

  Result<void> bind(int index, std::int64_t value);
  Result<void> bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, std::nullptr_t);
  Result<void> bind(int index, const std::optional<std::string>& text);
  Result<void> bind(int index, const std::optional<std::int64_t>& value);
  Result<void> bindBlob(int index, const void* data, std::size_t size);

  // Binds the arguments to ?1, ?2, ... in order, up to the first that fails.
  template <class... Args>
  Result<void> bindAll(const Args&... args) {
    int index = 0;
    Result<void> bound = success();
    (void)((bound = bind(++index, args), bound.ok()) && ...);
    return bound;
  }

  // Advances to the next row; false when the statement is done.
  Result<bool> step();
  // Runs a statement that returns no rows and gives the number of rows it changed.
  Result<int> run();
  void reset();

  bool isNull(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optText(int column) const;
  std::optional<std::int64_t> optInt64(int column) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> st_;
};

// The devsuite store: one SQLite file in the data directory, shared by all server threads.
//
// The connection is opened in serialized mode, so single statements are safe from any thread. Work that
// needs several statements to be consistent (read-then-write, a transaction) holds lock() for its whole
// duration; the mutex is recursive so that helpers which lock can call each other.
class Db {
 public:
  static Result<std::unique_ptr<Db>> open(const std::filesystem::path& file);

  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  // Prepares one statement with the arguments bound to ?1, ?2, ...
  template <class... Args>
  Result<Statement> prepare(std::string_view sql, const Args&... args) {
    auto st = VL_TRY(Statement::prepare(db_.get(), sql));
    VL_TRY(st.bindAll(args...));
    return st;
  }

  // Runs one statement with its arguments bound to ?1, ?2, ...; gives the number of changed rows.
  template <class... Args>
  Result<int> run(std::string_view sql, const Args&... args) {
    auto st = VL_TRY(prepare(sql, args...));
    return st.run();
  }

  // Runs constant SQL that may hold several statements (schema creation). Never pass input here.
  Result<void> execScript(std::string_view sql);

  // Runs fn, which gives a Result, inside BEGIN IMMEDIATE ... COMMIT while holding lock(). When fn gives
  // an error (or throws), everything it wrote is rolled back and the error passed on.
  template <class F>
  auto transaction(F&& fn) -> decltype(fn()) {
    auto guard = lock();
    VL_TRY(execScript("BEGIN IMMEDIATE"));
    RollbackGuard rollback(db_.get());
    auto result = fn();
    if (!result.ok()) return result;
    VL_TRY(execScript("COMMIT"));
    rollback.dismiss();
    return result;
  }

  std::int64_t lastInsertRowId() { return sqlite3_last_insert_rowid(db_.get()); }
  sqlite3* handle() { return db_.get(); }

 private:
  // Rolls the open transaction back when it goes out of scope, unless it was dismissed after COMMIT.
  class RollbackGuard {
   public:
    explicit RollbackGuard(sqlite3* db) : db_(db) {}
    ~RollbackGuard() {
      if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    RollbackGuard(const RollbackGuard&) = delete;
    RollbackGuard& operator=(const RollbackGuard&) = delete;
    void dismiss() { db_ = nullptr; }

   private:
    sqlite3* db_;
  };

  explicit Db(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, SqliteCloser> db_;
  std::recursive_mutex mutex_;
};

// Schema versioning per module. Each module keeps an ordered list of migration steps (constant SQL) and
// calls migrate(db, "drive", {step1, step2, ...}) from its migrateX(Db&); steps already applied to this
// data directory (recorded in the table schema_versions) are skipped, the rest run in one transaction.
// Steps are only ever appended, never edited, so that an existing data directory migrates forward. A data
// directory whose schema is newer than the steps is refused.
Result<void> migrate(Db& db, std::string_view module, std::initializer_list<std::string_view> steps);

// The version a module's schema is at in this store (0 when it has none yet).
Result<int> schemaVersion(Db& db, std::string_view module);

}  // namespace vl::devsuite
