/*
 * Turns a JSON body or bearer header into a token response, a user or a sign-out. A grant counts
 * the call, checks its fields, proves the caller's claim against the store, and ends in
 * startSession for a new session or tokenResponse for an existing one. The two grants that spend
 * something, an auth code or a refresh token, hold the database lock from the lookup to the reply,
 * so two requests cannot spend it at once. startSession and recordSignIn lock again inside that,
 * so lock() must allow nesting on one thread.
 */
#include "auth_internal.h"
#include "crypto.h"

namespace vl::devsuite::authsvc {

using nlohmann::json;

namespace {

// Gives nullopt for a missing field, a null and a wrong type alike, but passes an empty string
// through, so callers test for emptiness themselves. contains() has to come first, because reading
// an absent key of a const json is undefined.
std::optional<std::string> stringField(const json& body, const char* name) {
  if (!body.is_object() || !body.contains(name) || !body[name].is_string()) return std::nullopt;
  return body[name].get<std::string>();
}

Error invalidCredentials() { return fail(400, "invalid_credentials", "Invalid login credentials"); }

// RFC 7636: 43 to 128 characters of the unreserved set.
bool wellFormedVerifier(const std::string& verifier) {
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  return verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~") ==
         std::string::npos;
}

// The account an id names, read again after a change to it.
Result<Account> reread(Db& db, const std::string& id) {
  // recordSignIn changes the stored row, so the copy fetched before it lacks the new sign-in time
  // and provider that the reply has to show.
  auto account = VL_TRY(findAccountById(db, id));
  if (!account) return unexpectedFailure("the account " + id + " went away");
  return std::move(*account);
}

}  // namespace

Result<json> passwordGrant(Context& ctx, const json& body) {
  VL_TRY(countCall(ctx.db, "password_grants"));
  auto email = stringField(body, "email");
  auto password = stringField(body, "password");
  if (!email || !password || normalizeEmail(*email).empty() || password->empty())
    return fail(400, "validation_failed", "An email address and a password are required");
  auto account = VL_TRY(findAccountByEmail(ctx.db, *email));
  // An unknown address and a wrong password share one answer, so the reply does not tell whether
  // the account exists.
  if (!account || !verifyPassword(account->passwordHash, *password)) return invalidCredentials();
  // Confirmation is only revealed to someone who knows the password.
  if (!account->emailConfirmedAt) return fail(400, "email_not_confirmed", "Email not confirmed");
  VL_TRY(recordSignIn(ctx, account->id, "email"));
  return startSession(ctx, VL_TRY(reread(ctx.db, account->id)), "password");
}

Result<json> pkceGrant(Context& ctx, const json& body) {
  VL_TRY(countCall(ctx.db, "pkce_grants"));
  auto code = stringField(body, "auth_code");
  auto verifier = stringField(body, "code_verifier");
  if (!code || code->empty() || !verifier || verifier->empty()) {
    return fail(400, "validation_failed",
                "invalid request: both auth code and code verifier should be non-empty");
  }
  if (!wellFormedVerifier(*verifier))
    return fail(400, "validation_failed", "code verifier should be 43 to 128 characters of [A-Za-z0-9-._~]");

  auto guard = ctx.db.lock();
  auto st = VL_TRY(
      ctx.db.prepare("SELECT user_id, code_challenge, expires_at, used FROM auth_codes WHERE code_hash = ?1",
                     sha256Hex(*code)));
  if (!VL_TRY(st.step()) || st.int64(3) != 0)
    return fail(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
  const std::string userId = st.text(0);
  const std::string challenge = st.text(1);
  const std::int64_t expiresAt = st.int64(2);
  // A code is spent by its first exchange, whatever the outcome, so a wrong verifier cannot be retried.
  VL_TRY(ctx.db.run("UPDATE auth_codes SET used = 1 WHERE code_hash = ?1", sha256Hex(*code)));
  // A code is too old from the very second it expires: with expiresAt 600 it works at 599 and is
  // refused at 600.
  if (expiresAt <= ctx.now())
    return fail(400, "flow_state_expired", "invalid flow state, flow state has expired");
  if (!pkceMatches(*verifier, challenge))
    return fail(400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
  auto account = VL_TRY(findAccountById(ctx.db, userId));
  if (!account) return fail(404, "user_not_found", "User not found");
  VL_TRY(recordSignIn(ctx, account->id, "google"));
  return startSession(ctx, VL_TRY(reread(ctx.db, userId)), "oauth");
}

Result<json> refreshGrant(Context& ctx, const json& body) {
  VL_TRY(countCall(ctx.db, "refresh_grants"));
  auto token = stringField(body, "refresh_token");
  if (!token || token->empty()) return fail(400, "validation_failed", "Refresh Token is required");

  auto guard = ctx.db.lock();
  auto st = VL_TRY(ctx.db.prepare(
      "SELECT t.session_id, t.used_at, s.revoked_at, s.user_id, s.method FROM auth_refresh_tokens t "
      "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?1",
      sha256Hex(*token)));
  if (!VL_TRY(st.step()))
    return fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  const std::string sessionId = st.text(0);
  const std::string userId = st.text(3);
  const std::string method = st.text(4);
  const std::optional<std::int64_t> spentAt = st.optInt64(1);
  const bool revoked = !st.isNull(2);
  if (spentAt) {
    // Two tabs that refresh at the same moment both present the same token: within the reuse interval
    // the later one gets the session's current tokens. A spent token coming back later means two
    // parties hold the session's tokens; end it for both.
    const bool reusable = !revoked && ctx.now() - *spentAt < ctx.settings.refreshReuseSeconds;
    // The lookups run only inside the interval: with 10 seconds and a token spent at 100, a call
    // at 109 makes them and one at 110 does not. A missing account or current token falls through
    // to the revocation below.
    auto account = reusable ? VL_TRY(findAccountById(ctx.db, userId)) : std::nullopt;
    auto current = account ? VL_TRY(currentRefreshToken(ctx, sessionId, *token)) : std::nullopt;
    // Nothing is rotated here, so both tabs end up holding the same refresh token.
    if (current) return tokenResponse(ctx, *account, sessionId, *current, method);
    VL_TRY(revokeSession(ctx, sessionId));
    return fail(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
  }
  if (revoked) return fail(400, "session_not_found", "Invalid Refresh Token: Session Expired (Revoked)");
  auto account = VL_TRY(findAccountById(ctx.db, userId));
  if (!account) return fail(400, "user_not_found", "Invalid Refresh Token: User Not Found");

  // Marking the old token and storing its successor must succeed together; a failure between them
  // would leave the session without an unspent token.
  auto next = VL_TRY(ctx.db.transaction([&] { return rotateRefreshToken(ctx, sessionId, *token); }));
  return tokenResponse(ctx, *account, sessionId, next, method);
}

Result<json> getUser(Context& ctx, std::string_view authorizationHeader) {
  return userJson(VL_TRY(checkBearer(ctx, authorizationHeader)).account);
}

Result<void> logout(Context& ctx, std::string_view authorizationHeader, std::string_view scope) {
  if (scope.empty()) scope = "global";
  if (scope != "local" && scope != "global" && scope != "others")
    return fail(400, "validation_failed", "Unsupported logout scope \"" + std::string(scope) + "\"");
  // Not unwrapped with VL_TRY, because a 403 has to become a success while a 401 still goes back
  // to the caller.
  auto bearer = checkBearer(ctx, authorizationHeader);
  // Signing out of a session that is already gone is not an error.
  if (!bearer && bearer.error().status == 403) return success();
  if (!bearer) return bearer.error();
  VL_TRY(countCall(ctx.db, "logouts"));
  auto guard = ctx.db.lock();
  if (scope == "local") return revokeSession(ctx, bearer->sessionId);
  // The ids are gathered before the first revocation, so the table is not updated while the query
  // still steps through it.
  auto st = VL_TRY(ctx.db.prepare("SELECT id FROM auth_sessions WHERE user_id = ?1 AND revoked_at IS NULL",
                                  bearer->account.id));
  std::vector<std::string> sessions;
  while (VL_TRY(st.step())) sessions.push_back(st.text(0));
  for (auto& id : sessions) {
    // With sessions A, B and C and a token for B, "global" ends all three and "others" ends A and
    // C; "local" has already returned after ending B.
    if (scope == "global" || id != bearer->sessionId) VL_TRY(revokeSession(ctx, id));
  }
  return success();
}

}  // namespace vl::devsuite::authsvc
