/*
 * Carries a signed-in user over to another page through a one-time code. The account route stores
 * the code's digest with the user id and an expiry, and answers the code itself. redeemHandoff
 * hashes what it is given, finds the row and deletes it, so the handoff_codes table is the only
 * state the two halves share.
 */
#include "handoff.h"

#include "auth.h"
#include "crypto.h"
#include "drive_http.h"
#include "percent_encoding.h"

namespace vl::devsuite {

namespace {

// A code issued at second 1000 can be redeemed up to 1299; at 1300 the lookup no longer matches.
constexpr std::int64_t kHandoffTtlSeconds = 300;

// The code travels in an address fragment; only its digest is kept, so the store alone cannot sign
// anybody in.
Result<std::string> issueHandoff(Context& ctx, const std::string& userId) {
  auto code = randomToken(32);
  // Clears codes that nobody redeemed. The condition is the exact opposite of the one in
  // redeemHandoff, so no code that could still be redeemed is lost.
  VL_TRY(ctx.db.run("DELETE FROM handoff_codes WHERE expires_at <= ?1", ctx.now()));
  VL_TRY(ctx.db.run("INSERT INTO handoff_codes (code_hash, user_id, expires_at) VALUES (?1, ?2, ?3)",
                    sha256Hex(code), userId, ctx.now() + kHandoffTtlSeconds));
  return code;
}

}  // namespace

Result<std::optional<std::string>> redeemHandoff(Context& ctx, const std::string& code) {
  // Held over both the lookup and the delete, so that two calls with the same code cannot both
  // find the row.
  auto guard = ctx.db.lock();
  auto st =
      VL_TRY(ctx.db.prepare("SELECT user_id FROM handoff_codes WHERE code_hash = ?1 AND expires_at > ?2",
                            sha256Hex(code), ctx.now()));
  if (!VL_TRY(st.step())) return std::optional<std::string>();
  auto userId = st.text(0);
  // If the delete fails, the error is returned instead of the user id, so a code is not honoured
  // without being spent.
  VL_TRY(ctx.db.run("DELETE FROM handoff_codes WHERE code_hash = ?1", sha256Hex(code)));
  return std::optional(std::move(userId));
}

void registerHandoffRoutes(Servers& servers, Context& ctx) {
  servers.site.Post("/api/account/handoff", [&ctx](const httplib::Request& req, httplib::Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto code = VL_TRY(issueHandoff(ctx, user.id));
      // Despite its name, "tokenHash" carries the plain code, which redeemHandoff hashes itself.
      return nlohmann::json{
          {"tokenHash", code},
          {"url", ctx.settings.partnerHandoffUrl + "#vl_handoff=" + percentEncode(code, kUnreservedMarks)}}
          .dump();
    });
  });
  // The partner app's hand-off page redeems the code here.
  servers.site.Post("/api/account/handoff/redeem", [&ctx](const httplib::Request& req,
                                                          httplib::Response& res) {
    sendDriveAnswer(res, [&]() -> DriveAnswer {
      const auto body = VL_TRY(jsonObjectBody(req));
      const auto field = body.find("tokenHash");
      const auto code = field != body.end() && field->is_string() ? field->get<std::string>() : std::string();
      // A missing, non-text or empty field skips the store and ends in the same 401 as an unknown
      // code.
      auto userId = code.empty() ? std::nullopt : VL_TRY(redeemHandoff(ctx, code));
      if (!userId) return fail(401, "invalid_handoff", "This sign-in link has expired. Please try again.");
      return nlohmann::json{{"userId", *userId}}.dump();
    }());
  });
}

}  // namespace vl::devsuite
