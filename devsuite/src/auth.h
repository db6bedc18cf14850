#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "context.h"

namespace vl::devsuite {

// The signed-in user behind a request.
struct User {
  std::string id;  // a UUID, stable for the account
  std::string email;
  std::string sessionId;  // the sign-in session the access token belongs to
};

// Checks "Authorization: Bearer <access token>": a well-formed HS256 token signed with this data
// directory's secret, not expired, whose session has not been signed out or revoked. Anything else
// (no header, forged or malformed token, expired, revoked) gives nullopt; callers answer 401, e.g. with
// sendUnauthorized().
std::optional<User> authenticate(const httplib::Request& req, Context& ctx);

// 401 with a JSON body {"code":401,"error_code":"bad_jwt","msg":...} and a WWW-Authenticate header.
void sendUnauthorized(httplib::Response& res, const std::string& message = "invalid JWT");

// The auth service's schema (users, sessions, refresh tokens, codes, the signing secret).
void migrateAuth(Db& db);

// The auth service on the auth address (see Servers).
void registerAuthRoutes(Servers& servers, Context& ctx);

// Creates the demo account (email confirmed) and the unverified account from the settings, unless they
// exist; running it twice changes nothing. Gives the demo account's user id.
std::string seedAccounts(Context& ctx);

}  // namespace vl::devsuite
