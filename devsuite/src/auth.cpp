/*
 * Sets up the auth tables and gives the rest of the server a small front to the auth service.
 * migrateAuth must run before the other database work here, since seeding and token checks need
 * its tables. authenticate and seedAccounts delegate to the authsvc functions and reduce their
 * results to what callers need.
 */
#include "auth.h"

#include "auth_internal.h"
#include "crypto.h"

namespace vl::devsuite {

void migrateAuth(Db& db) {
  // A null time means "not yet": a session without revoked_at is live and a refresh token without
  // used_at is unspent. Refresh tokens, flow states and codes are keyed by hash, so the table
  // never holds the value a client presents.
  migrate(db, "auth", {R"sql(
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
)sql"});
  // The signing secret belongs to this data directory: generated once, never built in.
  auto guard = db.lock();
  // The CHECK on id allows a single row, so finding row 1 means the secret exists. Replacing it
  // would invalidate the access tokens signed with it.
  auto st = db.prepare("SELECT 1 FROM auth_secret WHERE id = 1");
  if (!st.step()) {
    auto secret = randomBytes(32);
    db.prepare("INSERT INTO auth_secret (id, secret) VALUES (1, ?1)")
        .bindBlob(1, secret.data(), secret.size())
        .run();
  }
}

std::optional<User> authenticate(const httplib::Request& req, Context& ctx) {
  auto check = authsvc::checkBearer(ctx, req.get_header_value("Authorization"));
  // The detailed failure reply from checkBearer is dropped here; the caller sees only that there
  // is no user.
  if (!check.account) return std::nullopt;
  return User{check.account->id, check.account->email, check.sessionId};
}

void sendUnauthorized(httplib::Response& res, const std::string& message) {
  res.set_header("WWW-Authenticate", "Bearer");
  // Building the body as JSON escapes quotes in the message. dump() throws on invalid UTF-8, so
  // the message must be valid.
  sendJson(res, 401, nlohmann::json({{"code", 401}, {"error_code", "bad_jwt"}, {"msg", message}}).dump());
}

std::string seedAccounts(Context& ctx) {
  const auto& s = ctx.settings;
  auto demo = authsvc::ensureAccount(ctx, s.demoEmail, s.demoPassword, "Demo User", true);
  // An empty address in the settings turns the second account off. When present it is created
  // unconfirmed, so passwordGrant answers a correct password with email_not_confirmed.
  if (!s.unverifiedEmail.empty()) {
    authsvc::ensureAccount(ctx, s.unverifiedEmail, s.unverifiedPassword, "Pending User", false);
  }
  return demo;
}

}  // namespace vl::devsuite
