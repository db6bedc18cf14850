/*
 * Hands a user's identity to the partner app through a short-lived code that works once. One route
 * issues the code inside the partner address, the other takes it back and answers with the user
 * id. The two meet only in the handoff_codes table.
 */
#include "handoff.h"

#include "auth.h"
#include "crypto.h"
#include "drive_http.h"
#include "percent_encoding.h"

namespace vl::devsuite {

namespace {

constexpr std::int64_t kHandoffTtlSeconds = 300;

// The code travels in an address fragment; only its digest is kept, so the store alone cannot sign
// anybody in.
std::string issueHandoff(Context& ctx, const std::string& userId) {
  auto code = randomToken(32);
  // Clearing expired rows at each issue keeps the table small. A code issued at 1000 expires at
  // 1300: it can be redeemed at 1299 but not at 1300.
  ctx.db.run("DELETE FROM handoff_codes WHERE expires_at <= ?1", ctx.now());
  ctx.db.run("INSERT INTO handoff_codes (code_hash, user_id, expires_at) VALUES (?1, ?2, ?3)",
             sha256Hex(code), userId, ctx.now() + kHandoffTtlSeconds);
  return code;
}

}  // namespace

std::optional<std::string> redeemHandoff(Context& ctx, const std::string& code) {
  // The lock spans lookup and delete, so two requests with the same code cannot both succeed.
  auto guard = ctx.db.lock();
  auto st = ctx.db.prepare("SELECT user_id FROM handoff_codes WHERE code_hash = ?1 AND expires_at > ?2");
  st.bind(1, sha256Hex(code)).bind(2, ctx.now());
  if (!st.step()) return std::nullopt;
  auto userId = st.text(0);
  ctx.db.run("DELETE FROM handoff_codes WHERE code_hash = ?1", sha256Hex(code));
  return userId;
}

void registerHandoffRoutes(Servers& servers, Context& ctx) {
  servers.site.Post("/api/account/handoff", [&ctx](const httplib::Request& req, httplib::Response& res) {
    withUser(req, res, ctx, [&](const User& user) {
      const auto code = issueHandoff(ctx, user.id);
      // The tokenHash field carries the code itself; redeemHandoff does the hashing.
      sendDriveJson(res, {{"tokenHash", code},
                          {"url", ctx.settings.partnerHandoffUrl +
                                      "#vl_handoff=" + percentEncode(code, kUnreservedMarks)}});
    });
  });
  // The partner app's hand-off page redeems the code here.
  servers.site.Post(
      "/api/account/handoff/redeem", [&ctx](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonObjectBody(req);
        if (!body.ok()) return sendDriveError(res, body.error());
        const auto field = body.value().find("tokenHash");
        const auto code =
            field != body.value().end() && field->is_string() ? field->get<std::string>() : std::string();
        // A missing or non-string field gets the same 401 as an expired code.
        auto userId = code.empty() ? std::nullopt : redeemHandoff(ctx, code);
        if (!userId)
          return sendDriveError(
              res, driveError(401, "invalid_handoff", "This sign-in link has expired. Please try again."));
        sendDriveJson(res, {{"userId", *userId}});
      });
}

}  // namespace vl::devsuite
