/*
 * Answers the token, user and logout calls of the auth service. The password and PKCE grants prove
 * who the user is and then start a session, while the refresh grant continues an existing session
 * by exchanging its token. getUser and logout start from the access token in the header instead.
 * Failures are returned as Reply values with an error code, and the PKCE and refresh grants hold
 * the database lock from reading their one-time value until they return.
 */
#include "auth_internal.h"
#include "crypto.h"

namespace vl::devsuite::authsvc {

using nlohmann::json;

namespace {

// A missing field and one of the wrong type both give nullopt. The contains test must precede the
// lookup, because reading an absent key of a const object is undefined. An empty string is
// returned as it is, so callers test for it.
std::optional<std::string> stringField(const json& body, const char* name) {
  if (!body.is_object() || !body.contains(name) || !body[name].is_string()) return std::nullopt;
  return body[name].get<std::string>();
}

Reply ok(json body) { return Reply{200, std::move(body)}; }

// An unknown address and a wrong password share this reply, so that it does not tell which
// addresses have accounts.
Reply invalidCredentials() {
  return errorReply(400, "invalid_credentials", "Invalid login credentials", "invalid_grant");
}

// RFC 7636: 43 to 128 characters of the unreserved set.
bool wellFormedVerifier(const std::string& verifier) {
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  return verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~") ==
         std::string::npos;
}

}  // namespace

Reply passwordGrant(Context& ctx, const json& body) {
  // Counted before validation, so rejected attempts are included.
  countCall(ctx.db, "password_grants");
  auto email = stringField(body, "email");
  auto password = stringField(body, "password");
  if (!email || !password || normalizeEmail(*email).empty() || password->empty()) {
    return errorReply(400, "validation_failed", "An email address and a password are required",
                      "invalid_request");
  }
  auto account = findAccountByEmail(ctx.db, *email);
  if (!account || !verifyPassword(account->passwordHash, *password)) return invalidCredentials();
  // Confirmation is only revealed to someone who knows the password.
  if (!account->emailConfirmedAt) {
    return errorReply(400, "email_not_confirmed", "Email not confirmed", "invalid_grant");
  }
  recordSignIn(ctx, account->id, "email");
  // Read again because recordSignIn gets only the id and cannot update the copy held here; the
  // response then shows the stored row after the sign-in.
  account = findAccountById(ctx.db, account->id);
  return ok(startSession(ctx, *account, "password"));
}

Reply pkceGrant(Context& ctx, const json& body) {
  countCall(ctx.db, "pkce_grants");
  auto code = stringField(body, "auth_code");
  auto verifier = stringField(body, "code_verifier");
  if (!code || code->empty() || !verifier || verifier->empty()) {
    return errorReply(400, "validation_failed",
                      "invalid request: both auth code and code verifier should be non-empty",
                      "invalid_request");
  }
  // This comes before the code is looked up, so a malformed verifier does not use the code up.
  if (!wellFormedVerifier(*verifier)) {
    return errorReply(400, "validation_failed",
                      "code verifier should be 43 to 128 characters of [A-Za-z0-9-._~]", "invalid_request");
  }

  auto guard = ctx.db.lock();
  auto st =
      ctx.db.prepare("SELECT user_id, code_challenge, expires_at, used FROM auth_codes WHERE code_hash = ?1");
  st.bind(1, sha256Hex(*code));
  // Unknown and already used codes get the same answer.
  if (!st.step() || st.int64(3) != 0) {
    return errorReply(404, "flow_state_not_found", "invalid flow state, no valid flow state found",
                      "invalid_grant");
  }
  std::string userId = st.text(0), challenge = st.text(1);
  std::int64_t expiresAt = st.int64(2);
  // A code is spent by its first exchange, whatever the outcome, so a wrong verifier cannot be retried.
  ctx.db.run("UPDATE auth_codes SET used = 1 WHERE code_hash = ?1", sha256Hex(*code));
  // An expired code has been marked used as well, so the client must start a new sign-in.
  if (expiresAt <= ctx.now()) {
    return errorReply(400, "flow_state_expired", "invalid flow state, flow state has expired",
                      "invalid_grant");
  }
  // This ties the exchange to the client that began the flow: the code alone is not enough without
  // the verifier behind the challenge.
  if (!pkceMatches(*verifier, challenge)) {
    return errorReply(400, "bad_code_verifier",
                      "code challenge does not match previously saved code verifier", "invalid_grant");
  }
  auto account = findAccountById(ctx.db, userId);
  if (!account) return errorReply(404, "user_not_found", "User not found", "invalid_grant");
  recordSignIn(ctx, account->id, "google");
  account = findAccountById(ctx.db, userId);
  // The session's method is "oauth", while the provider recorded above is "google".
  return ok(startSession(ctx, *account, "oauth"));
}

Reply refreshGrant(Context& ctx, const json& body) {
  countCall(ctx.db, "refresh_grants");
  auto token = stringField(body, "refresh_token");
  if (!token || token->empty()) {
    return errorReply(400, "validation_failed", "Refresh Token is required", "invalid_request");
  }

  auto guard = ctx.db.lock();
  auto hash = sha256Hex(*token);
  // The join brings the token's and the session's state together, since a token can be unspent
  // while its session is revoked.
  auto st = ctx.db.prepare(
      "SELECT t.session_id, t.used_at, s.revoked_at, s.user_id, s.method FROM auth_refresh_tokens t "
      "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?1");
  st.bind(1, hash);
  if (!st.step()) {
    return errorReply(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found",
                      "invalid_grant");
  }
  std::string sessionId = st.text(0), userId = st.text(3), method = st.text(4);
  const std::optional<std::int64_t> spentAt = st.isNull(1) ? std::nullopt : std::optional(st.int64(1));
  const bool revoked = !st.isNull(2);
  if (spentAt) {
    // Two tabs that refresh at the same moment both present the same token: within the reuse interval
    // the later one gets the session's current tokens. A spent token coming back later means two
    // parties hold the session's tokens; end it for both.
    const bool reusable = !revoked && ctx.now() - *spentAt < ctx.settings.refreshReuseSeconds;
    // Each step that fails leaves current empty and leads to the revocation below. With an
    // interval of 10 and a token spent at 100, a repeat at 109 can still be answered, but one at
    // 110 ends the session.
    auto account = reusable ? findAccountById(ctx.db, userId) : std::nullopt;
    auto current = account ? currentRefreshToken(ctx, sessionId, *token) : std::nullopt;
    // This path issues no new refresh token; it hands out the current one, so simultaneous
    // refreshes converge on the same token.
    if (current) return ok(tokenResponse(ctx, *account, sessionId, *current, method));
    revokeSession(ctx, sessionId);
    return errorReply(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used",
                      "invalid_grant");
  }
  // Reached only with an unspent token, as spent ones were dealt with above.
  if (revoked) {
    return errorReply(400, "session_not_found", "Invalid Refresh Token: Session Expired (Revoked)",
                      "invalid_grant");
  }
  // The account is looked up before the rotation, so that a missing account leaves the token
  // unspent.
  auto account = findAccountById(ctx.db, userId);
  if (!account)
    return errorReply(400, "user_not_found", "Invalid Refresh Token: User Not Found", "invalid_grant");

  std::string next;
  // The transaction makes the rotation's writes take effect together, so a failure cannot leave
  // the old token spent without a successor.
  ctx.db.transaction([&] { next = rotateRefreshToken(ctx, sessionId, *token); });
  return ok(tokenResponse(ctx, *account, sessionId, next, method));
}

Reply getUser(Context& ctx, std::string_view authorizationHeader) {
  auto check = checkBearer(ctx, authorizationHeader);
  if (!check.account) return check.failure;
  return ok(userJson(*check.account));
}

Reply logout(Context& ctx, std::string_view authorizationHeader, std::string_view scope) {
  // A call that names no scope signs the user out everywhere.
  if (scope.empty()) scope = "global";
  if (scope != "local" && scope != "global" && scope != "others") {
    return errorReply(400, "validation_failed", "Unsupported logout scope \"" + std::string(scope) + "\"");
  }
  auto check = checkBearer(ctx, authorizationHeader);
  // Signing out of a session that is already gone is not an error.
  if (!check.account && check.failure.status == 403) return Reply{204, nullptr};
  if (!check.account) return check.failure;
  // Unlike the grants, logouts are counted only once the scope and token have been accepted.
  countCall(ctx.db, "logouts");
  auto guard = ctx.db.lock();
  if (scope == "local") {
    revokeSession(ctx, check.sessionId);
  } else {
    // The ids are collected before any session is revoked, so the query is not still stepping
    // through rows that revokeSession changes.
    auto st = ctx.db.prepare("SELECT id FROM auth_sessions WHERE user_id = ?1 AND revoked_at IS NULL");
    st.bind(1, check.account->id);
    std::vector<std::string> sessions;
    while (st.step()) sessions.push_back(st.text(0));
    for (auto& id : sessions) {
      // With live sessions A, B and C and a token from B, "others" ends A and C, while "global"
      // ends all three.
      if (scope == "global" || id != check.sessionId) revokeSession(ctx, id);
    }
  }
  return Reply{204, nullptr};
}

}  // namespace vl::devsuite::authsvc
