/*
 * Keeps sessions and their tokens: it issues them, replaces them, checks them and ends them. A
 * session row is the anchor, with short-lived signed access tokens and a chain of single-use
 * refresh tokens hanging from it. The first refresh token is random and each later one is computed
 * from its predecessor, so the chain can be walked forward although the store holds digests only.
 * Access tokens and the chain depend on the same stored secret, so changing it invalidates live
 * access tokens and cuts the chain for tokens already spent.
 */
#include "auth_internal.h"
#include "crypto.h"
#include "jwt.h"

namespace vl::devsuite::authsvc {

using nlohmann::json;

// The secret has to be in the store already; a missing row is an unexpected failure, not a cue to
// create one.
Result<std::string> signingSecret(Db& db) {
  auto st = VL_TRY(db.prepare("SELECT secret FROM auth_secret WHERE id = 1"));
  if (!VL_TRY(st.step())) return unexpectedFailure("the auth signing secret is missing from the store");
  return st.text(0);
}

namespace {

// Hands the plain token back to the caller, since it cannot be recovered from the store later.
// used_at is left unset, which is what marks a token as unspent.
Result<std::string> storeRefreshToken(Context& ctx, const std::string& sessionId, std::string token) {
  // Only a digest is kept, so a copy of the store does not hand out live sessions.
  VL_TRY(
      ctx.db.run("INSERT INTO auth_refresh_tokens (token_hash, session_id, created_at) VALUES (?1, ?2, ?3)",
                 sha256Hex(token), sessionId, ctx.now()));
  return token;
}

// The token that replaces `spent` is derived from it with the service's secret rather than drawn at
// random: the store keeps digests only, and this way it can still give a second tab that presents the
// token just spent the one that replaced it.
Result<std::string> successorOf(Db& db, std::string_view spent) {
  const auto secret = VL_TRY(signingSecret(db));
  // The same secret and token give the same successor each time. The fixed prefix keeps these
  // values apart from other uses of the secret.
  return base64urlEncode(hmacSha256(secret, "refresh-successor:" + std::string(spent)));
}

}  // namespace

Result<std::string> issueRefreshToken(Context& ctx, const std::string& sessionId) {
  return storeRefreshToken(ctx, sessionId, randomToken(32));
}

// Makes two writes and opens no transaction, so the caller has to wrap it in one. The caller must
// also have checked that the token is unspent, because used_at is overwritten without a test.
Result<std::string> rotateRefreshToken(Context& ctx, const std::string& sessionId, std::string_view spent) {
  VL_TRY(ctx.db.run("UPDATE auth_refresh_tokens SET used_at = ?2 WHERE token_hash = ?1", sha256Hex(spent),
                    ctx.now()));
  return storeRefreshToken(ctx, sessionId, VL_TRY(successorOf(ctx.db, spent)));
}

// Follows the chain from a spent token to the first unspent one. If A was replaced by B and B by
// C, presenting A finds B spent, then C unspent, and gives C. The result is empty if the chain
// breaks, leaves the session or has its first eight successors all spent.
Result<std::optional<std::string>> currentRefreshToken(Context& ctx, const std::string& sessionId,
                                                       std::string_view spent) {
  // Each refresh adds one link, and tabs that refresh together add only a few; a longer chain is not
  // the case this allowance is for.
  constexpr int kMaxLinks = 8;
  std::string token = VL_TRY(successorOf(ctx.db, spent));
  for (int link = 0; link < kMaxLinks; ++link) {
    auto st = VL_TRY(ctx.db.prepare(
        "SELECT session_id, used_at FROM auth_refresh_tokens WHERE token_hash = ?1", sha256Hex(token)));
    // A successor without a row was never issued, so the computed value must not be handed out.
    if (!VL_TRY(st.step()) || st.text(0) != sessionId) return std::optional<std::string>();
    if (st.isNull(1)) return std::optional(token);
    token = VL_TRY(successorOf(ctx.db, token));
  }
  return std::optional<std::string>();
}

// Writes nothing to the store: the refresh token must already be saved, and only the access token
// is new.
Result<json> tokenResponse(Context& ctx, const Account& account, const std::string& sessionId,
                           const std::string& refreshToken, std::string_view method) {
  const auto secret = VL_TRY(signingSecret(ctx.db));
  // The clock is read once, so the times agree: at 1000 with a lifetime of 3600, iat is 1000 and
  // both expiry fields say 4600.
  auto now = ctx.now();
  auto expiresAt = now + ctx.settings.accessTtlSeconds;
  json user = userJson(account);
  json claims = {
      {"iss", ctx.settings.authUrl + "/auth/v1"},
      {"sub", account.id},
      {"aud", "authenticated"},
      {"exp", expiresAt},
      {"iat", now},
      {"email", account.email},
      {"phone", ""},
      {"app_metadata", user["app_metadata"]},
      {"user_metadata", user["user_metadata"]},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", json::array({{{"method", method}, {"timestamp", now}}})},
      {"session_id", sessionId},
      {"is_anonymous", false},
  };
  return json{
      {"access_token", signJwt(claims, secret)},
      {"token_type", "bearer"},
      {"expires_in", ctx.settings.accessTtlSeconds},
      {"expires_at", expiresAt},
      {"refresh_token", refreshToken},
      {"user", user},
  };
}

Result<json> startSession(Context& ctx, const Account& account, std::string_view method) {
  auto guard = ctx.db.lock();
  auto sessionId = randomUuid();
  // The session and its first refresh token are stored together, so a failed insert leaves neither
  // behind.
  auto refresh = VL_TRY(ctx.db.transaction([&]() -> Result<std::string> {
    VL_TRY(ctx.db.run("INSERT INTO auth_sessions (id, user_id, method, created_at) VALUES (?1, ?2, ?3, ?4)",
                      sessionId, account.id, method, ctx.now()));
    return issueRefreshToken(ctx, sessionId);
  }));
  return tokenResponse(ctx, account, sessionId, refresh, method);
}

Result<bool> sessionActive(Db& db, std::string_view sessionId) {
  // An unknown session and a revoked one both give no row, and so false.
  auto st = VL_TRY(db.prepare("SELECT 1 FROM auth_sessions WHERE id = ?1 AND revoked_at IS NULL", sessionId));
  return st.step();
}

Result<void> revokeSession(Context& ctx, std::string_view sessionId) {
  // Access tokens are checked against the session, and refresh tokens are only honoured for an active
  // session, so marking the session ends everything issued under it.
  VL_TRY(ctx.db.run("UPDATE auth_sessions SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL",
                    sessionId, ctx.now()));
  return success();
}

// Checks go from the token to the store: header form, signature and expiry, claims, session,
// account. Claims are not read before the signature holds.
Result<Bearer> checkBearer(Context& ctx, std::string_view header) {
  constexpr std::string_view kPrefix = "Bearer ";
  // The prefix is matched with its exact case, and "Bearer " with nothing after it is refused as
  // well.
  if (header.size() <= kPrefix.size() || header.substr(0, kPrefix.size()) != kPrefix)
    return fail(401, "no_authorization", "This endpoint requires a Bearer token");
  const auto secret = VL_TRY(signingSecret(ctx.db));
  auto claims = verifyJwt(header.substr(kPrefix.size()), secret, ctx.now());
  if (!claims) {
    return fail(401, "bad_jwt",
                claims.error().code == kJwtExpired
                    ? "invalid JWT: unable to parse or verify signature, token has invalid claims: "
                      "token is expired"
                    : "invalid JWT: unable to parse or verify signature, signature is invalid");
  }
  if (!claims->contains("sub") || !(*claims)["sub"].is_string() || !claims->contains("session_id") ||
      !(*claims)["session_id"].is_string()) {
    return fail(401, "bad_jwt", "invalid JWT: missing claims");
  }
  auto sessionId = (*claims)["session_id"].get<std::string>();
  // A signed, unexpired token is not enough; this lookup is what makes a sign-out take effect
  // before the token expires.
  if (!VL_TRY(sessionActive(ctx.db, sessionId)))
    return fail(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  auto account = VL_TRY(findAccountById(ctx.db, (*claims)["sub"].get<std::string>()));
  if (!account) return fail(403, "user_not_found", "User from sub claim in JWT does not exist");
  return Bearer{std::move(*account), std::move(sessionId)};
}

// The first call for a name inserts 1, and later calls add 1 to that row.
Result<void> countCall(Db& db, std::string_view name) {
  VL_TRY(db.run(
      "INSERT INTO auth_counters (name, value) VALUES (?1, 1) ON CONFLICT(name) DO UPDATE SET value = value "
      "+ 1",
      name));
  return success();
}

Result<json> counters(Db& db) {
  // Starting from zeros lets a kind that was never asked for still appear in the answer.
  json out = {{"password_grants", 0}, {"pkce_grants", 0}, {"refresh_grants", 0}, {"logouts", 0}};
  auto st = VL_TRY(db.prepare("SELECT name, value FROM auth_counters"));
  while (VL_TRY(st.step())) out[st.text(0)] = st.int64(1);
  return out;
}

}  // namespace vl::devsuite::authsvc
