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

// What an auth call answers: a status and a JSON body, written out as they are by the HTTP layer.
struct Reply {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
};

// An error in the shape GoTrue gives: code / error_code / msg, plus the OAuth pair error /
// error_description that token-endpoint clients read.
Reply errorReply(int status, std::string_view errorCode, std::string_view message,
                 std::string_view oauthError = "");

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

std::optional<Account> findAccountByEmail(Db& db, std::string_view email);
std::optional<Account> findAccountById(Db& db, std::string_view id);
// Creates the account unless one with that email exists; gives the id of the account either way.
std::string ensureAccount(Context& ctx, std::string_view email, std::string_view password,
                          std::string_view fullName, bool confirmed);
void recordSignIn(Context& ctx, const std::string& userId, std::string_view provider);
nlohmann::json userJson(const Account& account);
std::string normalizeEmail(std::string_view email);

// ---- sessions and tokens (auth_tokens.cpp)
std::string signingSecret(Db& db);
// Starts a session for the user and gives the full token response (access and refresh token, user).
nlohmann::json startSession(Context& ctx, const Account& account, std::string_view method);
// A new access token and the given refresh token for an existing session, as a token response.
nlohmann::json tokenResponse(Context& ctx, const Account& account, const std::string& sessionId,
                             const std::string& refreshToken, std::string_view method);
std::string issueRefreshToken(Context& ctx, const std::string& sessionId);
// Marks `spent` used and issues the token that replaces it.
std::string rotateRefreshToken(Context& ctx, const std::string& sessionId, std::string_view spent);
// The session's unspent refresh token that descends from the spent one, if there is one.
std::optional<std::string> currentRefreshToken(Context& ctx, const std::string& sessionId,
                                               std::string_view spent);
bool sessionActive(Db& db, std::string_view sessionId);
void revokeSession(Context& ctx, std::string_view sessionId);

// The user behind a bearer token; on failure the reply to give (401 bad JWT / 403 session gone).
struct BearerCheck {
  std::optional<Account> account;
  std::string sessionId;
  Reply failure;
};
BearerCheck checkBearer(Context& ctx, std::string_view authorizationHeader);

// ---- counters for tests (auth_tokens.cpp)
void countCall(Db& db, std::string_view name);
nlohmann::json counters(Db& db);

// ---- grants, user and logout (auth_grants.cpp)
Reply passwordGrant(Context& ctx, const nlohmann::json& body);
Reply pkceGrant(Context& ctx, const nlohmann::json& body);
Reply refreshGrant(Context& ctx, const nlohmann::json& body);
Reply getUser(Context& ctx, std::string_view authorizationHeader);
Reply logout(Context& ctx, std::string_view authorizationHeader, std::string_view scope);

// ---- the Google stand-in (auth_flow.cpp)
struct AuthorizeStart {
  std::optional<Reply> failure;  // set when the request is refused
  std::string state;             // the one-time state the consent form posts back
  std::string browserNonce;      // kept in a cookie, so only this browser can answer the form
  std::string email;             // the account the consent page offers
};
AuthorizeStart beginAuthorize(Context& ctx, std::string_view provider, std::string_view redirectTo,
                              std::string_view codeChallenge, std::string_view challengeMethod);

struct ConsentResult {
  std::optional<std::string> redirect;  // where to send the browser
  int status = 400;                     // otherwise: the status and text of the error page
  std::string message;
};
ConsentResult finishConsent(Context& ctx, std::string_view state, std::string_view browserNonce, bool allow);

bool redirectAllowed(const Settings& settings, std::string_view redirectTo);

}  // namespace vl::devsuite::authsvc
