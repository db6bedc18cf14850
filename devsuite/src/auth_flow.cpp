#include <algorithm>
#include <cctype>

#include "auth_internal.h"
#include "crypto.h"

namespace vl::devsuite::authsvc {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7f can have.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Empty text passes too, so the caller has to check the length as well.
bool isBase64url(std::string_view text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string_view::npos;
}

// Percent-encodes a query value (everything but the unreserved characters).
std::string encodeQueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: a space, 0x20, becomes "%20". With a signed char, bytes above 0x7f would
      // give a negative index here.
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

// An address that already has a query is extended with "&". The query is appended as given, so its
// values must be encoded beforehand.
std::string withQuery(const std::string& url, const std::string& query) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

bool redirectAllowed(const Settings& settings, std::string_view redirectTo) {
  // Exact matches only: a prefix rule would let "…/desktop/../elsewhere" or a look-alike host through.
  return std::find(settings.redirectAllowList.begin(), settings.redirectAllowList.end(), redirectTo) !=
         settings.redirectAllowList.end();
}

// All checks come before the insert, so a refused request leaves no row behind.
Result<AuthorizeStart> beginAuthorize(Context& ctx, std::string_view provider, std::string_view redirectTo,
                                      std::string_view codeChallenge, std::string_view challengeMethod) {
  if (provider != "google")
    return fail(400, "validation_failed", "Unsupported provider: provider is not enabled");
  if (!redirectAllowed(ctx.settings, redirectTo))
    return fail(400, "validation_failed", "redirect_to is not an allowed redirect URL");
  // Only the PKCE flow is offered: without a challenge the code could be exchanged by whoever sees it.
  if (codeChallenge.empty() || challengeMethod.empty())
    return fail(400, "validation_failed", "PKCE flow requires code_challenge_method and code_challenge");
  if (lower(challengeMethod) != "s256")
    return fail(400, "validation_failed", "Unsupported code_challenge_method, only s256 is supported");
  // An S256 challenge is a SHA-256 digest in base64url without padding: 256 bits at 6 per
  // character make 43 characters.
  if (codeChallenge.size() != 43 || !isBase64url(codeChallenge))
    return fail(400, "validation_failed", "code_challenge must be 43 characters of base64url");
  // There is no choice of account: whoever consents is signed in as the demo user, who must have
  // been seeded before.
  auto account = VL_TRY(findAccountByEmail(ctx.db, ctx.settings.demoEmail));
  if (!account)
    return fail(400, "user_not_found", "No account is available for Google sign-in on this server");
  // Two independent tokens: the state names the request, and the nonce shows later that the same
  // browser is answering.
  AuthorizeStart start{randomToken(32), randomToken(32), account->email};
  VL_TRY(ctx.db.run(
      "INSERT INTO auth_flow_states (state_hash, browser_hash, redirect_to, code_challenge, user_id, "
      "expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      sha256Hex(start.state), sha256Hex(start.browserNonce), redirectTo, codeChallenge, account->id,
      ctx.now() + ctx.settings.codeTtlSeconds));
  return start;
}

Result<std::string> finishConsent(Context& ctx, std::string_view state, std::string_view browserNonce,
                                  bool allow) {
  // One answer for a state that is empty, unknown, used, expired or bound to an address no longer
  // allowed, so the caller can't tell these apart.
  const auto expired =
      fail(400, "flow_state_not_found",
           "This sign-in request has expired or was already used. Start again from Velmora Desktop.");
  if (state.empty()) return expired;

  // Held from the SELECT to the end. Without it, two submissions of the same form could both read
  // used = 0 and each get a code.
  auto guard = ctx.db.lock();
  auto stateHash = sha256Hex(state);
  auto st = VL_TRY(ctx.db.prepare(
      "SELECT browser_hash, redirect_to, code_challenge, user_id, expires_at FROM auth_flow_states "
      "WHERE state_hash = ?1 AND used = 0",
      stateHash));
  if (!VL_TRY(st.step())) return expired;
  // The columns are copied into strings of their own before further statements run.
  const std::string browserHash = st.text(0);
  const std::string redirectTo = st.text(1);
  const std::string challenge = st.text(2);
  const std::string userId = st.text(3);
  const std::int64_t expiresAt = st.int64(4);
  // The state answers one form submission only, whatever comes of it.
  VL_TRY(ctx.db.run("UPDATE auth_flow_states SET used = 1 WHERE state_hash = ?1", stateHash));
  // The limit itself counts as expired: a state with expires_at 1000 is refused when now is 1000.
  // The row is already marked as used by then, so a late or mismatched attempt can't be repeated.
  if (expiresAt <= ctx.now()) return expired;
  if (browserNonce.empty() || !constantTimeEquals(browserHash, sha256Hex(browserNonce))) {
    return fail(403, "browser_mismatch",
                "This sign-in request was started in another browser. Start again from Velmora Desktop.");
  }
  // The list may have changed since the page was shown; the address is checked again before use.
  if (!redirectAllowed(ctx.settings, redirectTo)) return expired;

  // Cancelling isn't a failure of this call: the result is still an address, and the app learns of
  // the refusal from its query.
  if (!allow) {
    return withQuery(redirectTo, "error=access_denied&error_code=access_denied&error_description=" +
                                     encodeQueryValue("Google sign-in was cancelled."));
  }
  // The code gets a full lifetime of its own, counted from now, and takes over the challenge the
  // app sent at the start, which ties it to that request.
  auto code = randomToken(32);
  VL_TRY(ctx.db.run(
      "INSERT INTO auth_codes (code_hash, user_id, code_challenge, expires_at) VALUES (?1, ?2, ?3, ?4)",
      sha256Hex(code), userId, challenge, ctx.now() + ctx.settings.codeTtlSeconds));
  return withQuery(redirectTo, "code=" + code);
}

}  // namespace vl::devsuite::authsvc
