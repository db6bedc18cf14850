// The auth service's rules, called directly on a real store with a clock the test moves (no sockets).
#include <gtest/gtest.h>

#include "auth.h"
#include "auth_internal.h"
#include "crypto.h"
#include "settings.h"
#include "test_support.h"

namespace vl::devsuite {
namespace {

using authsvc::Reply;
using nlohmann::json;
using testing::FakeClock;
using testing::TempDir;

// The RFC 7636 example pair.
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// consentCode and exchange use this pair as their defaults, so calling both without further
// arguments is a flow that succeeds. Changing one constant alone would break every such flow.
const std::string kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// Each test gets its own directory, store, clock and settings, so nothing carries over between
// tests. The helpers call the grant functions directly and return their Reply, and time passes
// just when a test advances the clock.
class AuthServiceTest : public ::testing::Test {
 protected:
  // The tables have to exist before the accounts are written, hence this order. The id that
  // seeding returns is kept so that tests can tell whose session they were given.
  void SetUp() override {
    migrateAuth(*db);
    demoId = seedAccounts(ctx);
  }

  Reply passwordSignIn(const std::string& email, const std::string& password) {
    return authsvc::passwordGrant(ctx, {{"email", email}, {"password", password}});
  }
  // Each call opens a new session for the same user. Tests about several sessions, or about one
  // that must survive, rely on that.
  json demoSession() {
    auto reply = passwordSignIn(ctx.settings.demoEmail, ctx.settings.demoPassword);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.body;
  }
  // The token is taken as JSON so that a field of an earlier reply can be passed on as it is.
  Reply refresh(const json& token) { return authsvc::refreshGrant(ctx, {{"refresh_token", token}}); }
  Reply user(const std::string& accessToken) { return authsvc::getUser(ctx, "Bearer " + accessToken); }

  // Walks the consent page's steps and gives the code that would be sent back to the redirect target.
  std::string consentCode(const std::string& challenge = kChallenge) {
    // The start gives two values: the state, which goes into the form, and the browser nonce,
    // which a browser would hold as its cookie. finishConsent needs both from the same start.
    auto start = authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, challenge, "s256");
    EXPECT_FALSE(start.failure.has_value());
    auto result = authsvc::finishConsent(ctx, start.state, start.browserNonce, true);
    EXPECT_TRUE(result.redirect.has_value()) << result.message;
    // The 5 is the length of "code=". Everything after it is taken as the code, so this works as
    // long as the code is the last parameter of the redirect.
    auto at = result.redirect->find("code=");
    return result.redirect->substr(at + 5);
  }
  Reply exchange(const std::string& code, const std::string& verifier = kVerifier) {
    return authsvc::pkceGrant(ctx, {{"auth_code", code}, {"code_verifier", verifier}});
  }
  std::int64_t count(const char* name) { return authsvc::counters(*db)[name].get<std::int64_t>(); }

  // The order of these members matters. They are built from top to bottom, and ctx needs the
  // directory, the open store and the clock; they are destroyed in reverse, so the store is closed
  // before the directory object goes.
  TempDir dir;
  FakeClock clock;
  std::unique_ptr<Db> db = Db::open(dir.path() / "store.sqlite3");
  Context ctx{profileSettings(), dir.path(), dir.path(), *db, clock.clock()};
  std::string demoId;
};

// value() with an empty default turns a missing field into an ordinary mismatch with the body
// printed, where a plain access would throw. A refusal must also carry no token of either kind,
// which is checked here for every caller.
void expectGoTrueError(const Reply& reply, int status, const std::string& errorCode,
                       const std::string& message) {
  EXPECT_EQ(reply.status, status) << reply.body.dump();
  EXPECT_EQ(reply.body.value("error_code", ""), errorCode) << reply.body.dump();
  EXPECT_EQ(reply.body.value("msg", ""), message) << reply.body.dump();
  EXPECT_FALSE(reply.body.contains("access_token"));
  EXPECT_FALSE(reply.body.contains("refresh_token"));
}

TEST_F(AuthServiceTest, PasswordGrantGivesAFullTokenResponse) {
  auto body = demoSession();
  EXPECT_EQ(body["token_type"], "bearer");
  EXPECT_EQ(body["expires_in"], ctx.settings.accessTtlSeconds);
  // The clock does not move between sign-in and this check, so the expiry can be compared exactly.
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
  // The access token is used once as well, which shows that it belongs to the same user the reply
  // describes.
  EXPECT_EQ(user(body["access_token"]).body["id"], demoId);
}

TEST_F(AuthServiceTest, EmailIsMatchedWithoutCaseOrSurroundingSpace) {
  // One input covers two leading spaces, a trailing space and mixed case. The password is passed
  // exactly, as nothing here says that it may vary.
  EXPECT_EQ(passwordSignIn("  DEMO@Velmora.Test ", ctx.settings.demoPassword).status, 200);
}

TEST_F(AuthServiceTest, PasswordGrantRefusals) {
  // A wrong password and an unknown address must give the same code and text, or the answer would
  // reveal which addresses have an account. The last case sends a number as the password and
  // expects a validation error, not an exception from the JSON library.
  struct Case {
    const char* what;
    json body;
    int status;
    const char* errorCode;
    const char* message;
  } cases[] = {
      {"wrong password",
       {{"email", ctx.settings.demoEmail}, {"password", "nope"}},
       400,
       "invalid_credentials",
       "Invalid login credentials"},
      {"unknown email",
       {{"email", "nobody@velmora.test"}, {"password", "x"}},
       400,
       "invalid_credentials",
       "Invalid login credentials"},
      {"unconfirmed email",
       {{"email", ctx.settings.unverifiedEmail}, {"password", ctx.settings.unverifiedPassword}},
       400,
       "email_not_confirmed",
       "Email not confirmed"},
      // Only the right password learns that an address is unconfirmed.
      {"unconfirmed, wrong password",
       {{"email", ctx.settings.unverifiedEmail}, {"password", "x"}},
       400,
       "invalid_credentials",
       "Invalid login credentials"},
      {"no password",
       {{"email", ctx.settings.demoEmail}},
       400,
       "validation_failed",
       "An email address and a password are required"},
      {"password not a string",
       {{"email", ctx.settings.demoEmail}, {"password", 5}},
       400,
       "validation_failed",
       "An email address and a password are required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = authsvc::passwordGrant(ctx, c.body);
    expectGoTrueError(reply, c.status, c.errorCode, c.message);
    // The OAuth pair that token clients read carries the same text.
    EXPECT_EQ(reply.body.value("error_description", ""), c.message);
  }
  // All six cases are counted, including the two whose body fails validation, so an attempt counts
  // whatever becomes of it.
  EXPECT_EQ(count("password_grants"), 6);
}

TEST_F(AuthServiceTest, AccessTokensExpireWithTheClock) {
  auto body = demoSession();
  // The two steps meet at the boundary: one second before the end of the lifetime the token works,
  // and at the full lifetime it is expired.
  clock.advance(ctx.settings.accessTtlSeconds - 1);
  EXPECT_EQ(user(body["access_token"]).status, 200);
  clock.advance(1);
  expectGoTrueError(
      user(body["access_token"]), 401, "bad_jwt",
      "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
}

TEST_F(AuthServiceTest, ForgedOrMissingBearerTokensAreRefused) {
  auto token = demoSession()["access_token"].get<std::string>();
  auto dot1 = token.find('.'), dot2 = token.rfind('.');
  // The claims are the part between the two dots. For "h.c.s" the dots are at 1 and 3, so the cut
  // starts at 2 and takes 3 - 1 - 1 = 1 character, "c".
  auto claims = json::parse(*base64urlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1)));
  claims["exp"] = claims["exp"].get<std::int64_t>() + 100000;
  // The first piece ends with the first dot and the last piece begins with the second, so the
  // token keeps its shape. Its signature was made for the old claims and no longer fits the later
  // expiry.
  auto extended = token.substr(0, dot1 + 1) + base64urlEncode(claims.dump()) + token.substr(dot2);
  // The list's type is deduced from its elements, which must all be std::string, hence the
  // explicit std::string around the plain literals. The last entry lacks the space after the
  // scheme, so it does not show how a lower-case scheme with a space is treated.
  for (const std::string& header : {"Bearer " + extended, "Bearer " + token + "x", std::string("Bearer "),
                                    std::string(""), "Basic " + token, "bearer" + token}) {
    auto reply = authsvc::getUser(ctx, header);
    EXPECT_EQ(reply.status, 401) << header;
  }
}

TEST_F(AuthServiceTest, RefreshTokensRotateAndAreSingleUse) {
  auto first = demoSession();
  // Time moves before the refresh so that the expires_at check below can tell a lifetime counted
  // from the refresh from one counted from the sign-in.
  clock.advance(10);
  auto second = refresh(first["refresh_token"]);
  ASSERT_EQ(second.status, 200) << second.body.dump();
  EXPECT_NE(second.body["refresh_token"], first["refresh_token"]);
  EXPECT_NE(second.body["access_token"], first["access_token"]);
  EXPECT_EQ(second.body["expires_at"], clock.now() + ctx.settings.accessTtlSeconds);
  EXPECT_EQ(second.body["user"]["id"], demoId);
  // The new pair keeps working and rotates again.
  auto third = refresh(second.body["refresh_token"]);
  ASSERT_EQ(third.status, 200);
  EXPECT_EQ(user(third.body["access_token"]).status, 200);
  // Both refreshes count, while the sign-in that opened the session belongs to another counter.
  EXPECT_EQ(count("refresh_grants"), 2);
}

TEST_F(AuthServiceTest, ARefreshTokenReusedAfterTheReuseIntervalEndsTheWholeSession) {
  auto first = demoSession();
  auto second = refresh(first["refresh_token"]).body;
  // This is the first moment at which reuse is no longer tolerated: the time passed equals the
  // interval. One second less is still accepted, as the next test shows.
  clock.advance(ctx.settings.refreshReuseSeconds);
  expectGoTrueError(refresh(first["refresh_token"]), 400, "refresh_token_already_used",
                    "Invalid Refresh Token: Already Used");
  // Everything issued in that session is now dead: the rotated refresh token and both access tokens.
  EXPECT_EQ(refresh(second["refresh_token"]).status, 400);
  // Both access tokens are still within their lifetime and correctly signed. The 403 comes from
  // the revoked session, where a bad token would give 401.
  EXPECT_EQ(user(second["access_token"]).status, 403);
  EXPECT_EQ(user(first["access_token"]).status, 403);
  // Other sessions of the same user are untouched.
  auto other = demoSession();
  EXPECT_EQ(user(other["access_token"]).status, 200);
}

// Two tabs refreshing at the same moment present the same token; the later one must keep the session.
TEST_F(AuthServiceTest, WithinTheReuseIntervalASpentTokenGivesTheSessionsCurrentTokens) {
  const std::int64_t interval = ctx.settings.refreshReuseSeconds;
  // The offsets below are derived from this value: 10 gives 0, 5 and 9. With an interval of 0 the
  // last would be -1, so the test stops here if the default changes.
  ASSERT_EQ(interval, 10) << "the default interval";
  for (std::int64_t after : {std::int64_t{0}, interval / 2, interval - 1}) {
    SCOPED_TRACE(after);
    // Each pass needs a new session because the previous one has been rotated further. The clock
    // keeps the earlier advances, which does no harm since the interval is measured within the new
    // session.
    auto first = demoSession();
    auto second = refresh(first["refresh_token"]).body;
    clock.advance(after);
    auto again = refresh(first["refresh_token"]);
    ASSERT_EQ(again.status, 200) << again.body.dump();
    // Getting the same refresh token as the first tab means that the session does not split into
    // two chains, where one tab's next refresh would later look like a reuse.
    EXPECT_EQ(again.body["refresh_token"], second["refresh_token"]) << "the session's current refresh token";
    EXPECT_EQ(again.body["user"]["id"], demoId);
    EXPECT_EQ(user(again.body["access_token"]).status, 200);
    // The reuse must not cut off the first tab, so the access token it received earlier has to go
    // on working.
    EXPECT_EQ(user(second["access_token"]).status, 200);
    // Nothing was spent by the reuse: the current token still rotates once, and only once.
    auto third = refresh(second["refresh_token"]);
    ASSERT_EQ(third.status, 200) << third.body.dump();
    EXPECT_EQ(user(third.body["access_token"]).status, 200);
  }
}

TEST_F(AuthServiceTest, AReusedTokenFollowsTheRotationsMadeSinceToTheCurrentOne) {
  auto first = demoSession();
  auto second = refresh(first["refresh_token"]).body;
  auto third = refresh(second["refresh_token"]).body;
  auto again = refresh(first["refresh_token"]);
  ASSERT_EQ(again.status, 200) << again.body.dump();
  // The chain is first, second, third. Reusing the first has to lead to the third, because the
  // second is itself spent by now and would not be a current token.
  EXPECT_EQ(again.body["refresh_token"], third["refresh_token"]);
  // Once the session is revoked no reuse brings it back.
  EXPECT_EQ(authsvc::logout(ctx, "Bearer " + third["access_token"].get<std::string>(), "local").status, 204);
  // The clock has not moved, so this reuse is still within the interval. The revoked session
  // outweighs the tolerance.
  expectGoTrueError(refresh(first["refresh_token"]), 400, "refresh_token_already_used",
                    "Invalid Refresh Token: Already Used");
}

TEST_F(AuthServiceTest, AReuseIntervalOfZeroRevokesAtOnce) {
  // The change works after SetUp because the grant is given ctx on each call and follows the
  // interval it finds there.
  ctx.settings.refreshReuseSeconds = 0;
  auto first = demoSession();
  auto second = refresh(first["refresh_token"]).body;
  // No time has passed, yet 0 seconds is not less than an interval of 0, so even an immediate
  // reuse is refused and ends the session.
  expectGoTrueError(refresh(first["refresh_token"]), 400, "refresh_token_already_used",
                    "Invalid Refresh Token: Already Used");
  EXPECT_EQ(user(second["access_token"]).status, 403);
}

TEST_F(AuthServiceTest, UnknownOrMissingRefreshTokensAreRefused) {
  expectGoTrueError(refresh("not-a-token"), 400, "refresh_token_not_found",
                    "Invalid Refresh Token: Refresh Token Not Found");
  // A missing field is reported as a validation error, separate from a token that was sent but is
  // unknown.
  expectGoTrueError(authsvc::refreshGrant(ctx, json::object()), 400, "validation_failed",
                    "Refresh Token is required");
}

TEST_F(AuthServiceTest, LocalLogoutEndsOnlyThatSession) {
  auto a = demoSession(), b = demoSession();
  auto reply = authsvc::logout(ctx, "Bearer " + a["access_token"].get<std::string>(), "local");
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(user(a["access_token"]).status, 403);
  // This refresh token was never spent, so the reply names the ended session. A spent token of a
  // revoked session gets "refresh_token_already_used" instead.
  expectGoTrueError(refresh(a["refresh_token"]), 400, "session_not_found",
                    "Invalid Refresh Token: Session Expired (Revoked)");
  EXPECT_EQ(user(b["access_token"]).status, 200);
  // A second logout with the same token is not an error.
  EXPECT_EQ(authsvc::logout(ctx, "Bearer " + a["access_token"].get<std::string>(), "local").status, 204);
}

TEST_F(AuthServiceTest, GlobalLogoutEndsEverySessionAndBadScopesAreRefused) {
  auto a = demoSession(), b = demoSession();
  auto bearer = "Bearer " + a["access_token"].get<std::string>();
  // The bearer is still good at this point, so the unknown scope is the reason for the 400. The
  // next line turns it round, with a known scope and a bad token giving 401.
  EXPECT_EQ(authsvc::logout(ctx, bearer, "everything").status, 400);
  EXPECT_EQ(authsvc::logout(ctx, "Bearer forged", "local").status, 401);
  EXPECT_EQ(authsvc::logout(ctx, bearer, "global").status, 204);
  // Session b was not part of the request. It ends because the global scope reaches every session
  // of the user that a's token names.
  EXPECT_EQ(user(b["access_token"]).status, 403);
}

TEST_F(AuthServiceTest, AuthenticateGivesTheUserOnlyForALiveToken) {
  auto body = demoSession();
  // authenticate takes a request object and not a header string, so one is filled by hand. The
  // same object is used again after the clock moves, which leaves time as the sole difference.
  httplib::Request req;
  req.set_header("Authorization", "Bearer " + body["access_token"].get<std::string>());
  auto who = authenticate(req, ctx);
  ASSERT_TRUE(who.has_value());
  EXPECT_EQ(who->id, demoId);
  EXPECT_EQ(who->email, ctx.settings.demoEmail);

  clock.advance(ctx.settings.accessTtlSeconds);
  EXPECT_FALSE(authenticate(req, ctx).has_value());
  httplib::Request none;
  EXPECT_FALSE(authenticate(none, ctx).has_value());
}

TEST_F(AuthServiceTest, GoogleStandInIssuesACodeBoundToTheChallenge) {
  auto code = consentCode();
  auto reply = exchange(code);
  ASSERT_EQ(reply.status, 200) << reply.body.dump();
  EXPECT_EQ(reply.body["user"]["id"], demoId);
  // A list of two plain strings becomes a JSON array and not an object, so the comparison covers
  // both entries and their order.
  EXPECT_EQ(reply.body["user"]["app_metadata"]["providers"], json({"email", "google"}));
  EXPECT_EQ(user(reply.body["access_token"]).status, 200);
}

TEST_F(AuthServiceTest, CodesAreSingleUseShortLivedAndNeedTheRightVerifier) {
  // The verifier has a permitted length and permitted characters, so it gets past any check of
  // form and fails on the comparison with the challenge.
  const std::string otherVerifier(43, 'a');
  expectGoTrueError(exchange(consentCode(), otherVerifier), 400, "bad_code_verifier",
                    "code challenge does not match previously saved code verifier");

  // A code spent by a wrong verifier cannot be retried with the right one.
  auto code = consentCode();
  EXPECT_EQ(exchange(code, otherVerifier).status, 400);
  expectGoTrueError(exchange(code), 404, "flow_state_not_found",
                    "invalid flow state, no valid flow state found");

  code = consentCode();
  ASSERT_EQ(exchange(code).status, 200);
  expectGoTrueError(exchange(code), 404, "flow_state_not_found",
                    "invalid flow state, no valid flow state found");

  code = consentCode();
  // A code is expired as soon as its full lifetime has passed. It is still on record and gets its
  // own error with 400, unlike a spent or invented code, which gives 404.
  clock.advance(ctx.settings.codeTtlSeconds);
  expectGoTrueError(exchange(code), 400, "flow_state_expired", "invalid flow state, flow state has expired");

  EXPECT_EQ(exchange("made-up-code").status, 404);
  // The code is fresh and unspent here, so the 400 is due to the verifier, which is far below the
  // 43 characters required.
  EXPECT_EQ(exchange(consentCode(), "short").status, 400);
  // Every exchange counts, refused or not: one with the other verifier, two on the code it spent,
  // two on the code that worked, then the expired code, the made-up one and the short verifier, 8
  // in all.
  EXPECT_EQ(count("pkce_grants"), 8);
}

TEST_F(AuthServiceTest, AuthorizeRefusesBadRequests) {
  // Each row breaks one thing and keeps the rest valid. The suffix rows show that a target must
  // match in full and not just begin correctly. The last two test the challenge: 42 characters are
  // one too few, and 42 plus a "+" has the right length but a character that base64url does not
  // have.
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
    auto start = authsvc::beginAuthorize(ctx, c.provider, c.redirect, c.challenge, c.method);
    ASSERT_TRUE(start.failure.has_value()) << c.what;
    EXPECT_EQ(start.failure->status, 400) << c.what;
    EXPECT_EQ(start.failure->body["error_code"], "validation_failed") << c.what;
    // No state is given out on a refusal, so there is nothing with which a consent could be
    // finished.
    EXPECT_TRUE(start.state.empty()) << c.what;
  }
  // Both of the page's own return addresses are accepted, the method in either case.
  EXPECT_FALSE(
      authsvc::beginAuthorize(ctx, "google", "velmoradesktop://auth-callback", kChallenge, "S256").failure);
  EXPECT_FALSE(authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, kChallenge, "s256").failure);
}

TEST_F(AuthServiceTest, ConsentStatesAreOneTimeAndBoundToTheBrowser) {
  auto start = authsvc::beginAuthorize(ctx, "google", "velmoradesktop://auth-callback", kChallenge, "s256");
  // Another browser (without the cookie) cannot answer the form, and the attempt spends the state.
  auto foreign = authsvc::finishConsent(ctx, start.state, randomToken(), true);
  EXPECT_FALSE(foreign.redirect.has_value());
  EXPECT_EQ(foreign.status, 403);
  // The nonce is the right one this time. The call still fails because the foreign attempt has
  // used up the state.
  EXPECT_FALSE(authsvc::finishConsent(ctx, start.state, start.browserNonce, true).redirect.has_value());

  start = authsvc::beginAuthorize(ctx, "google", "velmoradesktop://auth-callback", kChallenge, "s256");
  auto ok = authsvc::finishConsent(ctx, start.state, start.browserNonce, true);
  ASSERT_TRUE(ok.redirect.has_value());
  EXPECT_EQ(ok.redirect->rfind("velmoradesktop://auth-callback?code=", 0), 0u) << *ok.redirect;
  // A successful answer uses up the state just as a refused one does, so sending the form twice
  // gives one code.
  EXPECT_FALSE(authsvc::finishConsent(ctx, start.state, start.browserNonce, true).redirect.has_value());

  start = authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, kChallenge, "s256");
  // The wait for the user's answer is limited as well: once codeTtlSeconds have passed, the state
  // is refused even with its own nonce.
  clock.advance(ctx.settings.codeTtlSeconds);
  EXPECT_FALSE(authsvc::finishConsent(ctx, start.state, start.browserNonce, true).redirect.has_value());
  // Two empty strings are equal to each other, so this makes sure that an empty state with an
  // empty nonce is not taken for a matching pair.
  EXPECT_FALSE(authsvc::finishConsent(ctx, "", "", true).redirect.has_value());
}

TEST_F(AuthServiceTest, DecliningSendsTheBrowserBackWithAnErrorAndNoCode) {
  auto start = authsvc::beginAuthorize(ctx, "google", ctx.settings.startUrl, kChallenge, "s256");
  auto result = authsvc::finishConsent(ctx, start.state, start.browserNonce, false);
  ASSERT_TRUE(result.redirect.has_value());
  EXPECT_EQ(*result.redirect,
            ctx.settings.startUrl +
                "?error=access_denied&error_code=access_denied&error_description=Google%20sign-in%"
                "20was%20cancelled.");
  // The search includes the "&" because "error_code=" in the same redirect contains "code=" and
  // would be found without it.
  EXPECT_EQ(result.redirect->find("&code="), std::string::npos);
}

TEST_F(AuthServiceTest, SeedingTwiceChangesNothing) {
  auto hashBefore = authsvc::findAccountByEmail(*db, ctx.settings.demoEmail)->passwordHash;
  // SetUp has seeded once already, so this is the second run. It must find the existing account
  // and return its id.
  EXPECT_EQ(seedAccounts(ctx), demoId);
  auto st = db->prepare("SELECT count(*) FROM auth_users");
  ASSERT_TRUE(st.step());
  // The two rows are the demo account and the unverified one; a higher count would mean that
  // seeding had inserted them again.
  EXPECT_EQ(st.int64(0), 2);
  EXPECT_EQ(authsvc::findAccountByEmail(*db, ctx.settings.demoEmail)->passwordHash, hashBefore);
  EXPECT_FALSE(authsvc::findAccountByEmail(*db, ctx.settings.unverifiedEmail)->emailConfirmedAt.has_value());
}

TEST_F(AuthServiceTest, TheStoreKeepsNoTokenOrPasswordInTheClear) {
  auto body = demoSession();
  // The code is left unexchanged. It is made so that auth_codes holds a row, since the loop below
  // checks nothing on an empty table.
  auto code = consentCode();
  auto refreshToken = body["refresh_token"].get<std::string>();
  for (const char* sql : {"SELECT token_hash FROM auth_refresh_tokens", "SELECT code_hash FROM auth_codes",
                          "SELECT password_hash FROM auth_users"}) {
    auto st = db->prepare(sql);
    while (st.step()) {
      auto stored = st.text(0);
      // The tokens are compared as whole values, while the password is searched for inside the
      // column, because a stored hash could carry other text around it.
      EXPECT_NE(stored, refreshToken);
      EXPECT_NE(stored, code);
      EXPECT_EQ(stored.find(ctx.settings.demoPassword), std::string::npos);
    }
  }
}

TEST_F(AuthServiceTest, EachDataDirectoryHasItsOwnSigningSecret) {
  TempDir otherDir;
  auto otherDb = Db::open(otherDir.path() / "store.sqlite3");
  migrateAuth(*otherDb);
  // The second context runs with the same profile settings and the same clock, so neither a
  // different lifetime nor the time can explain the refusal below.
  Context other{profileSettings(), otherDir.path(), otherDir.path(), *otherDb, clock.clock()};
  seedAccounts(other);
  EXPECT_NE(authsvc::signingSecret(*db), authsvc::signingSecret(*otherDb));
  // A token of one devsuite is forged as far as another is concerned.
  auto token = demoSession()["access_token"].get<std::string>();
  // The 401 shows that the token already fails verification. Had it been accepted as genuine, the
  // missing session would have given 403.
  EXPECT_EQ(authsvc::getUser(other, "Bearer " + token).status, 401);
}

}  // namespace
}  // namespace vl::devsuite
