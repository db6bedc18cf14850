#pragma once

// Pieces of the auth service shared by its files (auth_*.cpp); other modules use auth.h.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "context.h"
#include "time_text.h"

namespace vl::devsuite::authsvc {

// The auth calls give their answer's JSON body, or their refusal as an Error with GoTrue's status, error
// code and message; the HTTP layer (auth_routes.cpp) writes either out in GoTrue's shape.

// ---- accounts (auth_users.cpp)
struct Account {
  std::string id;
  std::string email;
  std::string passwordHash;
  std::optional<std::int64_t> emailConfirmedAt;
  std::string provider;   // the first way the account signed up, e.g. "email"
  std::string providers;  // comma-separated, e.g. "email,google"
  std::string fullName;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  std::optional<std::int64_t> lastSignInAt;
};

Result<std::optional<Account>> findAccountByEmail(Db& db, std::string_view email);
Result<std::optional<Account>> findAccountById(Db& db, std::string_view id);
// Creates the account unless one with that email exists; gives the id of the account either way.
Result<std::string> ensureAccount(Context& ctx, std::string_view email, std::string_view password,
                                  std::string_view fullName, bool confirmed);
Result<void> recordSignIn(Context& ctx, const std::string& userId, std::string_view provider);
nlohmann::json userJson(const Account& account);
std::string normalizeEmail(std::string_view email);

// ---- sessions and tokens (auth_tokens.cpp)
Result<std::string> signingSecret(Db& db);
// Starts a session for the user and gives the full token response (access and refresh token, user).
Result<nlohmann::json> startSession(Context& ctx, const Account& account, std::string_view method);
// A new access token and the given refresh token for an existing session, as a token response.
Result<nlohmann::json> tokenResponse(Context& ctx, const Account& account, const std::string& sessionId,
                                     const std::string& refreshToken, std::string_view method);
Result<std::string> issueRefreshToken(Context& ctx, const std::string& sessionId);
// Marks `spent` used and issues the token that replaces it.
Result<std::string> rotateRefreshToken(Context& ctx, const std::string& sessionId, std::string_view spent);
// The session's unspent refresh token that descends from the spent one, if there is one.
Result<std::optional<std::string>> currentRefreshToken(Context& ctx, const std::string& sessionId,
                                                       std::string_view spent);
Result<bool> sessionActive(Db& db, std::string_view sessionId);
Result<void> revokeSession(Context& ctx, std::string_view sessionId);

// The account and session behind a live bearer token.
struct Bearer {
  Account account;
  std::string sessionId;
};
// Refuses a missing or malformed header and a bad or expired token with 401, a token whose session or
// user is gone with 403.
Result<Bearer> checkBearer(Context& ctx, std::string_view authorizationHeader);

// ---- counters for tests (auth_tokens.cpp)
Result<void> countCall(Db& db, std::string_view name);
Result<nlohmann::json> counters(Db& db);

// ---- grants, user and logout (auth_grants.cpp); a grant gives the token response
Result<nlohmann::json> passwordGrant(Context& ctx, const nlohmann::json& body);
Result<nlohmann::json> pkceGrant(Context& ctx, const nlohmann::json& body);
Result<nlohmann::json> refreshGrant(Context& ctx, const nlohmann::json& body);
Result<nlohmann::json> getUser(Context& ctx, std::string_view authorizationHeader);
// Answered 204, also for a session that is already gone.
Result<void> logout(Context& ctx, std::string_view authorizationHeader, std::string_view scope);

// ---- the Google stand-in (auth_flow.cpp)
struct AuthorizeStart {
  std::string state;         // the one-time state the consent form posts back
  std::string browserNonce;  // kept in a cookie, so only this browser can answer the form
  std::string email;         // the account the consent page offers
};
Result<AuthorizeStart> beginAuthorize(Context& ctx, std::string_view provider, std::string_view redirectTo,
                                      std::string_view codeChallenge, std::string_view challengeMethod);

// Gives where to send the browser (back to the redirect target, with a code or with the refusal). A
// form that cannot be answered gives the status and text of the error page: 403 "browser_mismatch" for
// a form posted from another browser than the one the page was shown in, 400 "flow_state_not_found" for
// an unknown, spent or expired state (all with the same text).
Result<std::string> finishConsent(Context& ctx, std::string_view state, std::string_view browserNonce,
                                  bool allow);

bool redirectAllowed(const Settings& settings, std::string_view redirectTo);

}  // namespace vl::devsuite::authsvc
