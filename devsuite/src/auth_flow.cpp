/*
 * Runs the browser half of the Google-style sign-in. beginAuthorize validates the request and
 * saves a flow state, and finishConsent later spends that state and answers with a redirect
 * carrying either a one-time code or an error. The PKCE challenge travels from the request through
 * the flow state into the code's row, where pkceGrant checks it against the verifier. The database
 * keeps only hashes of the state, browser nonce and code.
 */
#include <algorithm>
#include <cctype>

#include "auth_internal.h"
#include "crypto.h"

namespace vl::devsuite::authsvc {

namespace {

// The parameter is unsigned char because tolower is undefined for negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Empty text passes and the padding sign '=' does not, so callers must check the length
// themselves.
bool isBase64url(std::string_view text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string_view::npos;
}

// Percent-encodes a query value (everything but the unreserved characters).
std::string encodeQueryValue(std::string_view text) {
  // Each other byte becomes '%' and two hex digits, high half first: a space, 0x20, gives "%20".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

std::string withQuery(const std::string& url, const std::string& query) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

bool redirectAllowed(const Settings& settings, std::string_view redirectTo) {
  // Exact matches only: a prefix rule would let "…/desktop/../elsewhere" or a look-alike host through.
  return std::find(settings.redirectAllowList.begin(), settings.redirectAllowList.end(), redirectTo) !=
         settings.redirectAllowList.end();
}

// The checks return at the first failure, and nothing is stored until all of them have passed.
AuthorizeStart beginAuthorize(Context& ctx, std::string_view provider, std::string_view redirectTo,
                              std::string_view codeChallenge, std::string_view challengeMethod) {
  AuthorizeStart start;
  if (provider != "google") {
    start.failure = errorReply(400, "validation_failed", "Unsupported provider: provider is not enabled");
    return start;
  }
  if (!redirectAllowed(ctx.settings, redirectTo)) {
    start.failure = errorReply(400, "validation_failed", "redirect_to is not an allowed redirect URL");
    return start;
  }
  // Only the PKCE flow is offered: without a challenge the code could be exchanged by whoever sees it.
  if (codeChallenge.empty() || challengeMethod.empty()) {
    start.failure =
        errorReply(400, "validation_failed", "PKCE flow requires code_challenge_method and code_challenge");
    return start;
  }
  // The comparison ignores case, so both "S256" and "s256" are accepted.
  if (lower(challengeMethod) != "s256") {
    start.failure =
        errorReply(400, "validation_failed", "Unsupported code_challenge_method, only s256 is supported");
    return start;
  }
  // A SHA-256 digest has 32 bytes, 256 bits; at 6 bits a character that takes 43 characters
  // without padding.
  if (codeChallenge.size() != 43 || !isBase64url(codeChallenge)) {
    start.failure = errorReply(400, "validation_failed", "code_challenge must be 43 characters of base64url");
    return start;
  }
  // There is no account choice: each Google sign-in here resolves to the demo account.
  auto account = findAccountByEmail(ctx.db, ctx.settings.demoEmail);
  if (!account) {
    start.failure =
        errorReply(400, "user_not_found", "No account is available for Google sign-in on this server");
    return start;
  }
  start.email = account->email;
  // The state identifies this request and the nonce ties it to the browser that began it. Both
  // leave in clear only through the returned value, and finishConsent needs both back.
  start.state = randomToken(32);
  start.browserNonce = randomToken(32);
  ctx.db.run(
      "INSERT INTO auth_flow_states (state_hash, browser_hash, redirect_to, code_challenge, user_id, "
      "expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      sha256Hex(start.state), sha256Hex(start.browserNonce), redirectTo, codeChallenge, account->id,
      ctx.now() + ctx.settings.codeTtlSeconds);
  return start;
}

ConsentResult finishConsent(Context& ctx, std::string_view state, std::string_view browserNonce, bool allow) {
  ConsentResult result;
  // This message is set first so that the early returns below share it, whether the state is
  // missing, unknown, used or expired.
  result.message = "This sign-in request has expired or was already used. Start again from Velmora Desktop.";
  if (state.empty()) return result;

  // The guard is held until the function returns, so that finding the unused state and marking it
  // used happen under one lock.
  auto guard = ctx.db.lock();
  auto stateHash = sha256Hex(state);
  auto st = ctx.db.prepare(
      "SELECT browser_hash, redirect_to, code_challenge, user_id, expires_at FROM auth_flow_states "
      "WHERE state_hash = ?1 AND used = 0");
  st.bind(1, stateHash);
  if (!st.step()) return result;
  std::string browserHash = st.text(0), redirectTo = st.text(1), challenge = st.text(2), userId = st.text(3);
  std::int64_t expiresAt = st.int64(4);
  // The state answers one form submission only, whatever comes of it.
  ctx.db.run("UPDATE auth_flow_states SET used = 1 WHERE state_hash = ?1", stateHash);
  // The expiry second itself is already too late: with a lifetime of 300, a state made at 1000
  // works up to 1299.
  if (expiresAt <= ctx.now()) return result;
  // The state has been spent by now, so an answer from the wrong browser also ends the request for
  // the right one.
  if (browserNonce.empty() || !constantTimeEquals(browserHash, sha256Hex(browserNonce))) {
    result.status = 403;
    result.message = "This sign-in request was started in another browser. Start again from Velmora Desktop.";
    return result;
  }
  // The list may have changed since the page was shown; the address is checked again before use.
  if (!redirectAllowed(ctx.settings, redirectTo)) return result;

  // A refusal still goes back to the application, which learns of it from the error parameters.
  if (!allow) {
    result.redirect =
        withQuery(redirectTo, "error=access_denied&error_code=access_denied&error_description=" +
                                  encodeQueryValue("Google sign-in was cancelled."));
    return result;
  }
  // The clear code appears only in the redirect. Its lifetime starts now and does not depend on
  // how much of the state's was left.
  auto code = randomToken(32);
  ctx.db.run(
      "INSERT INTO auth_codes (code_hash, user_id, code_challenge, expires_at) VALUES (?1, ?2, ?3, ?4)",
      sha256Hex(code), userId, challenge, ctx.now() + ctx.settings.codeTtlSeconds);
  result.redirect = withQuery(redirectTo, "code=" + code);
  return result;
}

}  // namespace vl::devsuite::authsvc
