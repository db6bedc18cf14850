/*
 * Turns SQLite's return codes into Results and keeps its handles under owning pointers. Db::open
 * yields a configured connection; statements prepared on it are bound, then stepped, and their
 * columns are read while a row is current. On top of that, migrate brings one module's tables up
 * to date, using schema_versions to tell which steps have already run. It holds the store's lock
 * from reading the version to recording the new one.
 */
#include "db.h"

#include <string>

namespace vl::devsuite {

namespace {

Error sqliteFailure(sqlite3* db, std::string_view what) {
  // The handle is null when SQLite could not allocate a connection, and then there is no message
  // to ask for.
  return unexpectedFailure(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Result<void> check(sqlite3* db, int rc, std::string_view what) {
  if (rc != SQLITE_OK) return sqliteFailure(db, what);
  return success();
}

}  // namespace

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  // Ownership is taken before the checks, so refusing trailing text still finalizes the statement.
  Statement statement(db, raw);
  VL_TRY(check(db, rc, "prepare"));
  // A statement holds exactly one SQL command, so nothing after it can be silently ignored.
  const std::string_view rest = tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : "";
  // Even a comment after the semicolon counts as trailing text and is refused.
  if (rest.find_first_not_of(" \n;") != std::string_view::npos)
    return unexpectedFailure("prepare: more than one statement");
  return statement;
}

Result<void> Statement::bind(int index, std::int64_t value) {
  return check(db_, sqlite3_bind_int64(st_.get(), index, value), "bind");
}

Result<void> Statement::bind(int index, double value) {
  return check(db_, sqlite3_bind_double(st_.get(), index, value), "bind");
}

Result<void> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before step().
  return check(db_,
               sqlite3_bind_text64(st_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
               "bind");
}

Result<void> Statement::bind(int index, std::nullptr_t) {
  return check(db_, sqlite3_bind_null(st_.get(), index), "bind");
}

Result<void> Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind(index, nullptr);
}

Result<void> Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, nullptr);
}

Result<void> Statement::bindBlob(int index, const void* data, std::size_t size) {
  return check(db_, sqlite3_bind_blob64(st_.get(), index, data, size, SQLITE_TRANSIENT), "bind");
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(st_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return sqliteFailure(db_, "step");
}

Result<int> Statement::run() {
  // Rows are discarded, but the statement must be stepped until it is done for its work to be
  // complete.
  while (VL_TRY(step())) {
  }
  return sqlite3_changes(db_);
}

void Statement::reset() {
  sqlite3_reset(st_.get());
  // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound again
  // NULL instead of stale.
  sqlite3_clear_bindings(st_.get());
}

bool Statement::isNull(int column) const { return sqlite3_column_type(st_.get(), column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(st_.get(), column); }

double Statement::real(int column) const { return sqlite3_column_double(st_.get(), column); }

std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(st_.get(), column);
  // Asked after sqlite3_column_text, which may convert the value, so the size is that of the UTF-8
  // form. Using it keeps embedded NULs.
  int size = sqlite3_column_bytes(st_.get(), column);
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

std::optional<std::string> Statement::optText(int column) const {
  // The type is checked before the text is read, since a conversion can leave the column's type
  // undefined. This also tells NULL from an empty string, which text() does not.
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optInt64(int column) const {
  if (isNull(column)) return std::nullopt;
  return int64(column);
}

Result<std::unique_ptr<Db>> Db::open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // SQLite can hand back a connection even when opening fails, so it is owned before rc is checked
  // and gets closed either way.
  std::unique_ptr<Db> db(new Db(raw));
  VL_TRY(check(raw, rc, "open " + file.string()));
  // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(raw, 5000);
  sqlite3_extended_result_codes(raw, 1);
  // Foreign key enforcement belongs to the connection, not the file, so it is set at every open.
  VL_TRY(db->execScript("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;"));
  return db;
}

Result<void> Db::execScript(std::string_view sql) {
  // sqlite3_exec needs NUL-terminated text, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return success();
  // Copied before the free below, which accepts null too.
  std::string why = message ? message : sqlite3_errmsg(db_.get());
  sqlite3_free(message);
  return unexpectedFailure("exec: " + why);
}

Result<int> schemaVersion(Db& db, std::string_view module) {
  // migrate calls this with the lock already held, which works because the mutex is recursive.
  auto guard = db.lock();
  VL_TRY(db.execScript(
      "CREATE TABLE IF NOT EXISTS schema_versions (module TEXT PRIMARY KEY, version INTEGER NOT NULL)"));
  auto st = VL_TRY(db.prepare("SELECT version FROM schema_versions WHERE module = ?1", module));
  return VL_TRY(st.step()) ? static_cast<int>(st.int64(0)) : 0;
}

Result<void> migrate(Db& db, std::string_view module, std::initializer_list<std::string_view> steps) {
  auto guard = db.lock();
  const int current = VL_TRY(schemaVersion(db, module));
  const int target = static_cast<int>(steps.size());
  if (current > target) {
    return unexpectedFailure("the data directory's " + std::string(module) + " schema (version " +
                             std::to_string(current) + ") is newer than this devsuite knows (version " +
                             std::to_string(target) + ")");
  }
  if (current == target) return success();
  return db.transaction([&]() -> Result<void> {
    int version = 0;
    for (auto step : steps) {
      // Versions count from 1: with three steps and current 1, step 1 is skipped, steps 2 and 3
      // run, and 3 is recorded.
      if (++version <= current) continue;
      VL_TRY(db.execScript(step));
    }
    // Written in the same transaction as the steps, so a failing step leaves both tables and
    // version as they were. Steps therefore must not contain their own COMMIT. The first migration
    // inserts the module's row; later ones update it.
    VL_TRY(
        db.run("INSERT INTO schema_versions (module, version) VALUES (?1, ?2) "
               "ON CONFLICT(module) DO UPDATE SET version = excluded.version",
               module, static_cast<std::int64_t>(target)));
    return success();
  });
}

}  // namespace vl::devsuite
