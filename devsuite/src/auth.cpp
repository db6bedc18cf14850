/*
 * Prepares the auth service's storage and gives the rest of devsuite its way in. migrateAuth has
 * to run first, since accounts, sessions and the signing secret live in its tables. After that
 * seedAccounts can fill in the configured accounts, and authenticate turns a request's bearer
 * token into a User. The token check and account creation themselves are left to authsvc, whose
 * errors pass through unchanged.
 */
#include "auth.h"

#include "auth_internal.h"
#include "crypto.h"

namespace vl::devsuite {

Result<void> migrateAuth(Db& db) {
  // The CHECK on its primary key limits auth_secret to one row. Flow states and codes start with
  // used = 0, and a null in used_at or revoked_at means that it hasn't happened yet.
  VL_TRY(migrate(db, "auth", {R"sql(
CREATE TABLE auth_secret (id INTEGER PRIMARY KEY CHECK (id = 1), secret BLOB NOT NULL);
CREATE TABLE auth_users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  email_confirmed_at INTEGER,
  provider TEXT NOT NULL,
  providers TEXT NOT NULL,
  full_name TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_sign_in_at INTEGER);
CREATE TABLE auth_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id),
  method TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER);
CREATE TABLE auth_refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES auth_sessions(id),
  created_at INTEGER NOT NULL,
  used_at INTEGER);
CREATE INDEX auth_refresh_tokens_session ON auth_refresh_tokens(session_id);
CREATE TABLE auth_flow_states (
  state_hash TEXT PRIMARY KEY,
  browser_hash TEXT NOT NULL,
  redirect_to TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES auth_users(id),
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE auth_codes (
  code_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES auth_users(id),
  code_challenge TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE auth_counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql"}));
  // The signing secret belongs to this data directory: generated once, never built in.
  auto guard = db.lock();
  // A secret that is already there is kept: a new one on each start would invalidate the access
  // tokens signed before. The lock spans the look and the insert, so no other user of this Db can
  // add the row in between.
  auto st = VL_TRY(db.prepare("SELECT 1 FROM auth_secret WHERE id = 1"));
  if (VL_TRY(st.step())) return success();
  auto secret = randomBytes(32);
  auto insert = VL_TRY(db.prepare("INSERT INTO auth_secret (id, secret) VALUES (1, ?1)"));
  // Bound with its length, because random bytes may include zeros.
  VL_TRY(insert.bindBlob(1, secret.data(), secret.size()));
  VL_TRY(insert.run());
  return success();
}

Result<User> authenticate(const httplib::Request& req, Context& ctx) {
  auto bearer = VL_TRY(authsvc::checkBearer(ctx, req.get_header_value("Authorization")));
  return User{bearer.account.id, bearer.account.email, bearer.sessionId};
}

Result<std::string> seedAccounts(Context& ctx) {
  const auto& s = ctx.settings;
  auto demo = VL_TRY(authsvc::ensureAccount(ctx, s.demoEmail, s.demoPassword, "Demo User", true));
  // An empty address in the settings leaves the second account out. Its id isn't returned, but a
  // failure to create it still fails the seeding.
  if (!s.unverifiedEmail.empty())
    VL_TRY(authsvc::ensureAccount(ctx, s.unverifiedEmail, s.unverifiedPassword, "Pending User", false));
  return demo;
}

}  // namespace vl::devsuite
