// The auth service's rules, called directly on a real store with a clock the test moves (no sockets).
#include <gtest/gtest.h>

#include "auth.h"
#include "auth_internal.h"
#include "crypto.h"
#include "settings.h"
#include "test_support.h"

namespace vl::devsuite {
namespace {

using nlohmann::json;
using Answer = Result<json>;
using testing::FakeClock;
using testing::TempDir;

// The RFC 7636 example pair.
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The unpadded base64url SHA-256 of kVerifier. It is 43 characters long, so the substr(1) used
// further down is one character too short for a challenge.
const std::string kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// Gives a test its own directory, store and clock, so counters and sessions start fresh. The order
// of the fields matters: db opens a file under dir, and ctx is built from dir, db and clock. On
// destruction ctx goes first, and db goes before dir.
class AuthServiceTest : public ::testing::Test {
 protected:
  // Migrates before seeding, because seeding writes to the tables the migration makes. A failed
  // ASSERT here makes gtest skip the test body, so tests can rely on demoId being set.
  void SetUp() override {
    auto migrated = migrateAuth(*db);
    ASSERT_TRUE(migrated) << migrated.error().message;
    auto seeded = seedAccounts(ctx);
    ASSERT_TRUE(seeded) << seeded.error().message;
    demoId = *seeded;
  }

  Answer passwordSignIn(const std::string& email, const std::string& password) {
    return authsvc::passwordGrant(ctx, {{"email", email}, {"password", password}});
  }
  // Opens a new session on each call, which is how tests get two independent sessions of one user.
  // A refused sign-in is recorded as a failure and gives an empty object, since ASSERT cannot be
  // used in a function that returns a value.
  json demoSession() {
    auto answer = passwordSignIn(ctx.settings.demoEmail, ctx.settings.demoPassword);
    EXPECT_TRUE(answer) << answer.error().message;
    return answer ? *answer : json::object();
  }
  Answer refresh(const json& token) { return authsvc::refreshGrant(ctx, {{"refresh_token", token}}); }
  Answer user(const std::string& accessToken) { return authsvc::getUser(ctx, "Bearer " + accessToken); }
  Result<void> logout(const json& accessToken, const char* scope) {
    return authsvc::logout(ctx, "Bearer " + accessToken.get<std::string>(), scope);
  }

  // Walks the consent page's steps and gives the code that would be sent back to the redirect target.
  std::string consentCode(const std::string& challenge = kChallenge) {
    auto start = authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, challenge, "s256");
    EXPECT_TRUE(start) << start.error().message;
    if (!start) return "";
    auto redirect = authsvc::finishConsent(ctx, start->state, start->browserNonce, true);
    EXPECT_TRUE(redirect) << redirect.error().message;
    if (!redirect) return "";
    // Takes everything after "code=" to the end of the address, so this relies on the code being
    // the last query parameter.
    auto at = redirect->find("code=");
    return redirect->substr(at + 5);
  }
  // The default verifier fits the default challenge of consentCode, so a test passes a verifier
  // only when it wants a mismatch or a malformed one.
  Answer exchange(const std::string& code, const std::string& verifier = kVerifier) {
    return authsvc::pkceGrant(ctx, {{"auth_code", code}, {"code_verifier", verifier}});
  }
  // Reads one counter of the store by name. Refused calls are counted as well as successful ones,
  // as the totals in the tests below show.
  std::int64_t count(const char* name) { return authsvc::counters(*db).value()[name].get<std::int64_t>(); }

  TempDir dir;
  FakeClock clock;
  std::unique_ptr<Db> db = Db::open(dir.path() / "store.sqlite3").value();
  Context ctx{profileSettings(), dir.path(), dir.path(), *db, clock.clock()};
  std::string demoId;
};

// The status an auth call is answered with: 200 for a body, the refusal's own otherwise.
template <class T>
int statusOf(const Result<T>& answer) {
  return answer ? 200 : answer.error().status;
}

// A refusal in GoTrue's terms: the status and the error code the service answers.
template <class T>
void expectRefusal(const Result<T>& answer, int status, const std::string& errorCode) {
  // Stops before error() is read on an answer that has none. ASSERT returns from this helper only,
  // so the calling test carries on after the failure.
  ASSERT_FALSE(answer) << "no refusal";
  EXPECT_EQ(answer.error().status, status) << answer.error().message;
  EXPECT_EQ(answer.error().code, errorCode) << answer.error().message;
}

TEST_F(AuthServiceTest, PasswordGrantGivesAFullTokenResponse) {
  auto body = demoSession();
  EXPECT_EQ(body["token_type"], "bearer");
  EXPECT_EQ(body["expires_in"], ctx.settings.accessTtlSeconds);
  // An exact comparison works because the fake clock stands still between the sign-in and this
  // line.
  EXPECT_EQ(body["expires_at"], clock.now() + ctx.settings.accessTtlSeconds);
  EXPECT_FALSE(body["refresh_token"].get<std::string>().empty());
  const auto& u = body["user"];
  EXPECT_EQ(u["id"], demoId);
  EXPECT_EQ(u["email"], ctx.settings.demoEmail);
  EXPECT_EQ(u["aud"], "authenticated");
  EXPECT_EQ(u["role"], "authenticated");
  EXPECT_FALSE(u["email_confirmed_at"].get<std::string>().empty());
  EXPECT_FALSE(u["confirmed_at"].get<std::string>().empty());
  EXPECT_EQ(u["app_metadata"]["provider"], "email");
  EXPECT_EQ(u["user_metadata"]["full_name"], "Demo User");
  EXPECT_EQ(u["user_metadata"]["name"], "Demo User");
  // The token in the body must also be accepted by the service, not just be present.
  EXPECT_EQ(user(body["access_token"]).value()["id"], demoId);
}

// The address typed here must equal the seeded demoEmail once case and outer spaces are dropped,
// so changing that setting means changing this literal too.
TEST_F(AuthServiceTest, EmailIsMatchedWithoutCaseOrSurroundingSpace) {
  EXPECT_TRUE(passwordSignIn("  DEMO@Velmora.Test ", ctx.settings.demoPassword));
}

// An unknown address and a wrong password get the same status and code, so the answer does not
// tell which addresses have an account. A missing or non-string field is a different refusal,
// validation_failed.
TEST_F(AuthServiceTest, PasswordGrantRefusals) {
  struct Case {
    const char* what;
    json body;
    int status;
    const char* errorCode;
  } cases[] = {
      {"wrong password",
       {{"email", ctx.settings.demoEmail}, {"password", "nope"}},
       400,
       "invalid_credentials"},
      {"unknown email", {{"email", "nobody@velmora.test"}, {"password", "x"}}, 400, "invalid_credentials"},
      {"unconfirmed email",
       {{"email", ctx.settings.unverifiedEmail}, {"password", ctx.settings.unverifiedPassword}},
       400,
       "email_not_confirmed"},
      // Only the right password learns that an address is unconfirmed.
      {"unconfirmed, wrong password",
       {{"email", ctx.settings.unverifiedEmail}, {"password", "x"}},
       400,
       "invalid_credentials"},
      {"no password", {{"email", ctx.settings.demoEmail}}, 400, "validation_failed"},
      {"password not a string",
       {{"email", ctx.settings.demoEmail}, {"password", 5}},
       400,
       "validation_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefusal(authsvc::passwordGrant(ctx, c.body), c.status, c.errorCode);
  }
  // One per case above: the counter goes up for malformed bodies too, not just for checked
  // passwords.
  EXPECT_EQ(count("password_grants"), 6);
}

TEST_F(AuthServiceTest, AccessTokensExpireWithTheClock) {
  auto body = demoSession();
  // Expiry is exclusive. With a lifetime of N seconds the token works at N - 1 and is refused at
  // exactly N.
  clock.advance(ctx.settings.accessTtlSeconds - 1);
  EXPECT_EQ(statusOf(user(body["access_token"])), 200);
  clock.advance(1);
  expectRefusal(user(body["access_token"]), 401, "bad_jwt");
}

TEST_F(AuthServiceTest, ForgedOrMissingBearerTokensAreRefused) {
  auto token = demoSession()["access_token"].get<std::string>();
  auto dot1 = token.find('.');
  auto dot2 = token.rfind('.');
  auto claims = json::parse(*base64urlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1)));
  // Asks for a later expiry while keeping the old signature, which no longer covers the changed
  // payload.
  claims["exp"] = claims["exp"].get<std::int64_t>() + 100000;
  // Keeps the header with its dot, and the signature with the dot before it, so the token still
  // has three well-formed parts and just the payload differs.
  auto extended = token.substr(0, dot1 + 1) + base64urlEncode(claims.dump()) + token.substr(dot2);
  // After the two altered tokens come a bearer header with nothing in it, no header text, another
  // scheme, and the scheme run together with the token without a space.
  for (const std::string& header : {"Bearer " + extended, "Bearer " + token + "x", std::string("Bearer "),
                                    std::string(""), "Basic " + token, "bearer" + token}) {
    EXPECT_EQ(statusOf(authsvc::getUser(ctx, header)), 401) << header;
  }
}

TEST_F(AuthServiceTest, RefreshTokensRotateAndAreSingleUse) {
  auto first = demoSession();
  // Moves time so that the expires_at check below can tell a lifetime counted from the refresh
  // from one carried over from the sign-in: it must be 10 seconds later than the first.
  clock.advance(10);
  auto second = refresh(first["refresh_token"]);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE((*second)["refresh_token"], first["refresh_token"]);
  EXPECT_NE((*second)["access_token"], first["access_token"]);
  EXPECT_EQ((*second)["expires_at"], clock.now() + ctx.settings.accessTtlSeconds);
  EXPECT_EQ((*second)["user"]["id"], demoId);
  // The new pair keeps working and rotates again.
  auto third = refresh((*second)["refresh_token"]);
  ASSERT_TRUE(third) << third.error().message;
  EXPECT_EQ(statusOf(user((*third)["access_token"])), 200);
  // The two refreshes above; the sign-in is not counted here.
  EXPECT_EQ(count("refresh_grants"), 2);
}

TEST_F(AuthServiceTest, ARefreshTokenReusedAfterTheReuseIntervalEndsTheWholeSession) {
  auto first = demoSession();
  auto second = refresh(first["refresh_token"]).value();
  // The interval is exclusive at its end: a token spent at second 0 and shown again at second 10
  // is already too late when the interval is 10.
  clock.advance(ctx.settings.refreshReuseSeconds);
  // This refused call is itself what revokes the session, so it has to come before the checks
  // below.
  expectRefusal(refresh(first["refresh_token"]), 400, "refresh_token_already_used");
  // Everything issued in that session is now dead: the rotated refresh token and both access tokens.
  EXPECT_EQ(statusOf(refresh(second["refresh_token"])), 400);
  // The answer is 403 rather than 401 because the token is still correctly signed and unexpired;
  // it is its session that has ended.
  EXPECT_EQ(statusOf(user(second["access_token"])), 403);
  EXPECT_EQ(statusOf(user(first["access_token"])), 403);
  // Other sessions of the same user are untouched.
  auto other = demoSession();
  EXPECT_EQ(statusOf(user(other["access_token"])), 200);
}

// Two tabs refreshing at the same moment present the same token; the later one must keep the session.
TEST_F(AuthServiceTest, WithinTheReuseIntervalASpentTokenGivesTheSessionsCurrentTokens) {
  const std::int64_t interval = ctx.settings.refreshReuseSeconds;
  // Pins the default so that the loop below tries 0, 5 and 9 seconds, the last being the final
  // second at which reuse is accepted.
  ASSERT_EQ(interval, 10) << "the default interval";
  for (std::int64_t after : {std::int64_t{0}, interval / 2, interval - 1}) {
    SCOPED_TRACE(after);
    // Starts a new session in each pass, because the clock is not set back between passes and the
    // last pass spent its tokens.
    auto first = demoSession();
    auto second = refresh(first["refresh_token"]).value();
    clock.advance(after);
    auto again = refresh(first["refresh_token"]);
    ASSERT_TRUE(again) << again.error().message;
    // Both tabs must end up with the same refresh token. If the reuse issued another one, the tabs
    // would hold different tokens and one could later revoke the other's session.
    EXPECT_EQ((*again)["refresh_token"], second["refresh_token"]) << "the session's current refresh token";
    EXPECT_EQ((*again)["user"]["id"], demoId);
    EXPECT_EQ(statusOf(user((*again)["access_token"])), 200);
    EXPECT_EQ(statusOf(user(second["access_token"])), 200);
    // Nothing was spent by the reuse: the current token still rotates once, and only once.
    auto third = refresh(second["refresh_token"]);
    ASSERT_TRUE(third) << third.error().message;
    EXPECT_EQ(statusOf(user((*third)["access_token"])), 200);
  }
}

// The first token is two rotations old here, so the answer must be the third token and not the
// second, which is spent as well. The clock does not move, so the reuse interval is still open.
TEST_F(AuthServiceTest, AReusedTokenFollowsTheRotationsMadeSinceToTheCurrentOne) {
  auto first = demoSession();
  auto second = refresh(first["refresh_token"]).value();
  auto third = refresh(second["refresh_token"]).value();
  auto again = refresh(first["refresh_token"]);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ((*again)["refresh_token"], third["refresh_token"]);
  // Once the session is revoked no reuse brings it back.
  EXPECT_TRUE(logout(third["access_token"], "local"));
  // The interval is still open, so it is the logout that causes this refusal. A spent token
  // answers refresh_token_already_used, while an unspent token of an ended session answers
  // session_not_found, as the local logout test shows.
  expectRefusal(refresh(first["refresh_token"]), 400, "refresh_token_already_used");
}

TEST_F(AuthServiceTest, AReuseIntervalOfZeroRevokesAtOnce) {
  // An interval of zero leaves no second in which reuse is accepted, so even a reuse at the same
  // clock reading counts as late and ends the session.
  ctx.settings.refreshReuseSeconds = 0;
  auto first = demoSession();
  auto second = refresh(first["refresh_token"]).value();
  expectRefusal(refresh(first["refresh_token"]), 400, "refresh_token_already_used");
  EXPECT_EQ(statusOf(user(second["access_token"])), 403);
}

// A token that is not in the store and a body without the field are told apart by their codes,
// though both are answered with 400.
TEST_F(AuthServiceTest, UnknownOrMissingRefreshTokensAreRefused) {
  expectRefusal(refresh("not-a-token"), 400, "refresh_token_not_found");
  expectRefusal(authsvc::refreshGrant(ctx, json::object()), 400, "validation_failed");
}

TEST_F(AuthServiceTest, LocalLogoutEndsOnlyThatSession) {
  auto a = demoSession();
  auto b = demoSession();
  EXPECT_TRUE(logout(a["access_token"], "local"));
  expectRefusal(user(a["access_token"]), 403, "session_not_found");
  // This refresh token was never spent, so the refusal comes from the ended session alone.
  expectRefusal(refresh(a["refresh_token"]), 400, "session_not_found");
  EXPECT_EQ(statusOf(user(b["access_token"])), 200);
  // A second logout with the same token is not an error.
  EXPECT_TRUE(logout(a["access_token"], "local"));
}

TEST_F(AuthServiceTest, GlobalLogoutEndsEverySessionAndBadScopesAreRefused) {
  auto a = demoSession();
  auto b = demoSession();
  expectRefusal(logout(a["access_token"], "everything"), 400, "validation_failed");
  expectRefusal(authsvc::logout(ctx, "Bearer forged", "local"), 401, "bad_jwt");
  EXPECT_TRUE(logout(a["access_token"], "global"));
  // Session b came from a separate sign-in and its token was not part of the logout; global scope
  // reaches it through the shared user.
  EXPECT_EQ(statusOf(user(b["access_token"])), 403);
}

// Goes through the request's Authorization header, where the other tests hand the header text
// straight to the service.
TEST_F(AuthServiceTest, AuthenticateGivesTheUserOnlyForALiveToken) {
  auto body = demoSession();
  httplib::Request req;
  req.set_header("Authorization", "Bearer " + body["access_token"].get<std::string>());
  auto who = authenticate(req, ctx);
  ASSERT_TRUE(who) << who.error().message;
  EXPECT_EQ(who->id, demoId);
  EXPECT_EQ(who->email, ctx.settings.demoEmail);

  // The same request is sent again, so time is the sole difference between the two answers.
  clock.advance(ctx.settings.accessTtlSeconds);
  expectRefusal(authenticate(req, ctx), 401, "bad_jwt");
  httplib::Request none;
  // A request with no Authorization header has its own code, distinct from bad_jwt for a token
  // that was sent but refused.
  expectRefusal(authenticate(none, ctx), 401, "no_authorization");
}

TEST_F(AuthServiceTest, GoogleStandInIssuesACodeBoundToTheChallenge) {
  auto code = consentCode();
  auto answer = exchange(code);
  ASSERT_TRUE(answer) << answer.error().message;
  // Consent signs in the seeded demo account instead of creating another one.
  EXPECT_EQ((*answer)["user"]["id"], demoId);
  // nlohmann reads these braces as an array of two strings, not as an object, because the elements
  // are not pairs. The order of the providers counts in the comparison.
  EXPECT_EQ((*answer)["user"]["app_metadata"]["providers"], json({"email", "google"}));
  EXPECT_EQ(statusOf(user((*answer)["access_token"])), 200);
}

TEST_F(AuthServiceTest, CodesAreSingleUseShortLivedAndNeedTheRightVerifier) {
  // Has the length of a real verifier, so it passes the format check and fails at the comparison
  // with the challenge. The verifier "short" below is stopped earlier, with validation_failed.
  const std::string otherVerifier(43, 'a');
  expectRefusal(exchange(consentCode(), otherVerifier), 400, "bad_code_verifier");

  // A code spent by a wrong verifier cannot be retried with the right one.
  auto code = consentCode();
  expectRefusal(exchange(code, otherVerifier), 400, "bad_code_verifier");
  expectRefusal(exchange(code), 404, "flow_state_not_found");

  code = consentCode();
  ASSERT_EQ(statusOf(exchange(code)), 200);
  // A successful exchange spends the code just as a failed one does, and a spent code looks the
  // same as one that never existed.
  expectRefusal(exchange(code), 404, "flow_state_not_found");

  code = consentCode();
  // A code is refused once its age equals the lifetime. Unlike a spent code, an expired one gets a
  // code of its own, flow_state_expired.
  clock.advance(ctx.settings.codeTtlSeconds);
  expectRefusal(exchange(code), 400, "flow_state_expired");

  expectRefusal(exchange("made-up-code"), 404, "flow_state_not_found");
  expectRefusal(exchange(consentCode(), "short"), 400, "validation_failed");
  // Eight calls to exchange were made above, seven of them refused, and each is counted.
  EXPECT_EQ(count("pkce_grants"), 8);
}

// Each case spoils one part of an otherwise good request. The redirect must match whole: startUrl
// with "../" added is refused although it begins with an accepted address. The last challenge has
// the right length of 43, so its "+" is the cause of the refusal.
TEST_F(AuthServiceTest, AuthorizeRefusesBadRequests) {
  struct Case {
    const char* what;
    std::string provider, redirect, challenge, method;
  } cases[] = {
      {"other provider", "github", ctx.settings.startUrl, kChallenge, "s256"},
      {"redirect elsewhere", "google", "http://evil.test/desktop/", kChallenge, "s256"},
      {"redirect with a suffix", "google", ctx.settings.startUrl + "../", kChallenge, "s256"},
      {"redirect of another scheme path", "google", "velmoradesktop://auth-callback/x", kChallenge, "s256"},
      {"no challenge", "google", ctx.settings.startUrl, "", "s256"},
      {"plain method", "google", ctx.settings.startUrl, kChallenge, "plain"},
      {"challenge too short", "google", ctx.settings.startUrl, kChallenge.substr(1), "s256"},
      {"challenge not base64url", "google", ctx.settings.startUrl, std::string(42, 'a') + "+", "s256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefusal(authsvc::beginAuthorize(ctx, c.provider, c.redirect, c.challenge, c.method), 400,
                  "validation_failed");
  }
  // Both of the page's own return addresses are accepted, the method in either case.
  EXPECT_TRUE(authsvc::beginAuthorize(ctx, "google", "velmoradesktop://auth-callback", kChallenge, "S256"));
  EXPECT_TRUE(authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, kChallenge, "s256"));
}

TEST_F(AuthServiceTest, ConsentStatesAreOneTimeAndBoundToTheBrowser) {
  auto start =
      authsvc::beginAuthorize(ctx, "google", "velmoradesktop://auth-callback", kChallenge, "s256").value();
  // Another browser (without the cookie) cannot answer the form, and the attempt spends the state.
  expectRefusal(authsvc::finishConsent(ctx, start.state, randomToken(), true), 403, "browser_mismatch");
  // The right browser now fails as well, because the mismatched attempt has already used up the
  // state.
  expectRefusal(authsvc::finishConsent(ctx, start.state, start.browserNonce, true), 400,
                "flow_state_not_found");

  start =
      authsvc::beginAuthorize(ctx, "google", "velmoradesktop://auth-callback", kChallenge, "s256").value();
  auto ok = authsvc::finishConsent(ctx, start.state, start.browserNonce, true);
  ASSERT_TRUE(ok) << ok.error().message;
  // rfind with position 0 tests for a prefix, so the code must be the first query parameter after
  // the exact address.
  EXPECT_EQ(ok->rfind("velmoradesktop://auth-callback?code=", 0), 0u) << *ok;
  expectRefusal(authsvc::finishConsent(ctx, start.state, start.browserNonce, true), 400,
                "flow_state_not_found");

  start = authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, kChallenge, "s256").value();
  // A consent state lives as long as a code does, by the same setting. Once expired it is answered
  // like an unknown state, without the separate code that expired codes get.
  clock.advance(ctx.settings.codeTtlSeconds);
  expectRefusal(authsvc::finishConsent(ctx, start.state, start.browserNonce, true), 400,
                "flow_state_not_found");
  expectRefusal(authsvc::finishConsent(ctx, "", "", true), 400, "flow_state_not_found");
}

TEST_F(AuthServiceTest, DecliningSendsTheBrowserBackWithAnErrorAndNoCode) {
  auto start = authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, kChallenge, "s256").value();
  auto redirect = authsvc::finishConsent(ctx, start.state, start.browserNonce, false);
  // Declining is a successful result and not a refusal, since the browser still has to be sent
  // back to the page.
  ASSERT_TRUE(redirect) << redirect.error().message;
  // The adjacent literals are joined by the compiler, so the "%" ending one and the "20was"
  // starting the next form a single escaped space.
  EXPECT_EQ(*redirect, ctx.settings.startUrl +
                           "?error=access_denied&error_code=access_denied&error_description=Google%20sign-in%"
                           "20was%20cancelled.");
  EXPECT_EQ(redirect->find("&code="), std::string::npos);
}

TEST_F(AuthServiceTest, SeedingTwiceChangesNothing) {
  auto account = [&](const std::string& email) {
    return authsvc::findAccountByEmail(*db, email).value().value();
  };
  auto hashBefore = account(ctx.settings.demoEmail).passwordHash;
  // The second seeding must find the existing account and give the same id as the one in SetUp.
  EXPECT_EQ(seedAccounts(ctx).value(), demoId);
  auto st = db->prepare("SELECT count(*) FROM auth_users").value();
  ASSERT_TRUE(st.step().value());
  // The demo account and the unverified one; a seeding that inserted again would give more.
  EXPECT_EQ(st.int64(0), 2);
  // Hashing uses a fresh salt each time, so an equal hash shows that the password was not hashed
  // and written again.
  EXPECT_EQ(account(ctx.settings.demoEmail).passwordHash, hashBefore);
  EXPECT_FALSE(account(ctx.settings.unverifiedEmail).emailConfirmedAt.has_value());
}

// The session and the code are made first, so that the tables hold rows to compare.
TEST_F(AuthServiceTest, TheStoreKeepsNoTokenOrPasswordInTheClear) {
  auto body = demoSession();
  auto code = consentCode();
  auto refreshToken = body["refresh_token"].get<std::string>();
  for (const char* sql : {"SELECT token_hash FROM auth_refresh_tokens", "SELECT code_hash FROM auth_codes",
                          "SELECT password_hash FROM auth_users"}) {
    auto st = db->prepare(sql).value();
    while (st.step().value()) {
      auto stored = st.text(0);
      EXPECT_NE(stored, refreshToken);
      EXPECT_NE(stored, code);
      // Searches inside the value instead of comparing it whole, because a password could also be
      // stored as part of a longer string.
      EXPECT_EQ(stored.find(ctx.settings.demoPassword), std::string::npos);
    }
  }
}

TEST_F(AuthServiceTest, EachDataDirectoryHasItsOwnSigningSecret) {
  TempDir otherDir;
  auto otherDb = Db::open(otherDir.path() / "store.sqlite3").value();
  ASSERT_TRUE(migrateAuth(*otherDb));
  // Shares the settings and the clock with the fixture, so a difference in expiry cannot explain
  // the refusal below.
  Context other{profileSettings(), otherDir.path(), otherDir.path(), *otherDb, clock.clock()};
  ASSERT_TRUE(seedAccounts(other));
  EXPECT_NE(authsvc::signingSecret(*db).value(), authsvc::signingSecret(*otherDb).value());
  // A token of one devsuite is forged as far as another is concerned.
  auto token = demoSession()["access_token"].get<std::string>();
  // The 401 shows that the signature was refused. Had it been accepted, the session unknown to
  // this store would have given 403.
  expectRefusal(authsvc::getUser(other, "Bearer " + token), 401, "bad_jwt");
}

}  // namespace
}  // namespace vl::devsuite
