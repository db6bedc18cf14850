#pragma once

#include <httplib.h>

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
// (no header, forged or malformed token, expired, revoked) is refused with the auth service's own
// error (401, or 403 for a session that is gone); callers answer it in their own form.
Result<User> authenticate(const httplib::Request& req, Context& ctx);

// The auth service's schema (users, sessions, refresh tokens, codes, the signing secret).
Result<void> migrateAuth(Db& db);

// The auth service on the auth address (see Servers).
void registerAuthRoutes(Servers& servers, Context& ctx);

// Creates the demo account (email confirmed) and the unverified account from the settings, unless they
// exist; running it twice changes nothing. Gives the demo account's user id.
Result<std::string> seedAccounts(Context& ctx);

}  // namespace vl::devsuite
