#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vl::devsuite {

// A failure of the store itself (disk full, corrupt file, a bug in a statement). Request handlers let
// it reach the server's exception handler, which answers 500 without details.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// One prepared statement. Values only ever reach SQL through bind(); SQL text is always a constant of
// the calling module, never built from input.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, const std::optional<std::int64_t>& value);
  Statement& bindBlob(int index, const void* data, std::size_t size);

  // Binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  Statement& bindAll(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows and gives the number of rows it changed.
  int run();
  void reset();

  bool isNull(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optText(int column) const;
  std::optional<std::int64_t> optInt64(int column) const;

 private:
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
  static std::unique_ptr<Db> open(const std::filesystem::path& file);

  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  Statement prepare(std::string_view sql) { return Statement(db_.get(), sql); }

  // Runs one statement with its arguments bound to ?1, ?2, ...; gives the number of changed rows.
  template <class... Args>
  int run(std::string_view sql, const Args&... args) {
    auto st = prepare(sql);
    st.bindAll(args...);
    return st.run();
  }

  // Runs constant SQL that may hold several statements (schema creation). Never pass input here.
  void execScript(std::string_view sql);

  // Runs fn inside BEGIN IMMEDIATE ... COMMIT while holding lock(); rolls back if fn throws.
  template <class F>
  auto transaction(F&& fn) -> decltype(fn()) {
    auto guard = lock();
    execScript("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        execScript("COMMIT");
      } else {
        auto result = fn();
        execScript("COMMIT");
        return result;
      }
    } catch (...) {
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::int64_t lastInsertRowId() { return sqlite3_last_insert_rowid(db_.get()); }
  sqlite3* handle() { return db_.get(); }

 private:
  explicit Db(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, SqliteCloser> db_;
  std::recursive_mutex mutex_;
};

// Schema versioning per module. Each module keeps an ordered list of migration steps (constant SQL) and
// calls migrate(db, "drive", {step1, step2, ...}) from its migrateX(Db&); steps already applied to this
// data directory (recorded in the table schema_versions) are skipped, the rest run in one transaction.
// Steps are only ever appended, never edited, so that an existing data directory migrates forward.
void migrate(Db& db, std::string_view module, std::initializer_list<std::string_view> steps);

// The version a module's schema is at in this store (0 when it has none yet).
int schemaVersion(Db& db, std::string_view module);

}  // namespace vl::devsuite
