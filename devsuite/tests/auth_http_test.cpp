// The auth service over HTTP, as the page and a browser reach it on the auth address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <regex>

#include "crypto.h"
#include "suite_fixture.h"

namespace vl::devsuite {
namespace {

using nlohmann::json;

// The two halves of one PKCE pair: the authorize requests send kChallenge with method s256, and
// exchange() later sends kVerifier, whose hash has to match it. Changing one means computing the
// other anew.
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const std::string kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// Runs each test against a suite started with the fixture's unchanged settings. A test that needs
// other settings must set them before startSuite(), which is why the last two tests have fixtures
// of their own.
class AuthHttpTest : public testing::SuiteFixture {
 protected:
  void SetUp() override { startSuite(); }

  // The API headers are added to those of the caller. httplib::Headers is a multimap, so a name
  // given by both would be sent twice rather than replaced.
  httplib::Result post(const std::string& path, const json& body, httplib::Headers headers = {}) {
    auto c = client(kAuthAddress);
    for (auto& h : apiHeaders()) headers.insert(h);
    return c.Post(path, headers, body.dump(), "application/json");
  }
  httplib::Result passwordGrant(const std::string& email, const std::string& password) {
    return post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
  }
  // Each call is a real password sign-in with a session of its own, and it shows up in the
  // password_grants counter that stat() reads.
  json demoSession() {
    auto res = passwordGrant(settings.demoEmail, settings.demoPassword);
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    return json::parse(res->body);
  }
  httplib::Result getUser(const std::string& token) {
    auto c = client(kAuthAddress);
    auto headers = apiHeaders();
    headers.emplace("Authorization", "Bearer " + token);
    return c.Get("/auth/v1/user", headers);
  }
  // Reads a counter through the service's own endpoint, with a valid API key, so the tests see
  // counts as a client would. The name must be a key of the returned object that holds a number.
  std::int64_t stat(const char* name) {
    auto res = client(kAuthAddress).Get("/auth/v1/__stats", apiHeaders());
    EXPECT_TRUE(res);
    return json::parse(res->body)[name].get<std::int64_t>();
  }

  // The consent page as a browser sees it: gives the form's state and the cookie set with it.
  std::pair<std::string, std::string> openConsentPage(const std::string& redirectTo) {
    auto res =
        client(kAuthAddress)
            .Get(("/auth/v1/authorize?provider=google&redirect_to=" + testing::encodeComponent(redirectTo) +
                  "&code_challenge=" + kChallenge + "&code_challenge_method=s256"));
    EXPECT_TRUE(res);
    // The gtest ASSERT macros return void and cannot be used in a helper that returns a value.
    // This early return does their work: without an answer there is nothing to search, and the
    // caller gets two empty strings.
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    std::smatch state;
    std::smatch cookie;
    // The header is kept in a named string because std::smatch stores iterators into the searched
    // text; a temporary would be gone before the match is read.
    std::string cookieHeader = res->get_header_value("Set-Cookie");
    EXPECT_TRUE(
        std::regex_search(res->body, state, std::regex(R"re(name="state" value="([A-Za-z0-9_-]+)")re")));
    EXPECT_TRUE(std::regex_search(cookieHeader, cookie, std::regex(R"re(vl_consent=([A-Za-z0-9_-]+))re")));
    EXPECT_NE(cookieHeader.find("HttpOnly"), std::string::npos);
    return {state[1], cookie[1]};
  }
  // An empty cookie sends no Cookie header at all, which stands for a browser that never opened
  // the consent page. The state can go into the form unencoded because openConsentPage only
  // accepts letters, digits, "_" and "-".
  httplib::Result submitConsent(const std::string& state, const std::string& cookie,
                                const std::string& decision) {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", "vl_consent=" + cookie);
    return client(kAuthAddress)
        .Post("/auth/v1/authorize/consent", headers, "state=" + state + "&decision=" + decision,
              "application/x-www-form-urlencoded");
  }
  // Requiring "?" or "&" before the name keeps error_code= from passing for a code. The rest of
  // the URL is not looked at, so the custom scheme and the page address both work.
  static std::string codeFrom(const std::string& location) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(location, m, std::regex(R"re([?&]code=([A-Za-z0-9_-]+))re"))) << location;
    return m[1];
  }
  httplib::Result exchange(const std::string& code, const std::string& verifier) {
    return post("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}});
  }
};

TEST_F(AuthHttpTest, PasswordSignInThenUser) {
  auto session = demoSession();
  EXPECT_EQ(session["token_type"], "bearer");
  auto res = getUser(session["access_token"]);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body)["email"], settings.demoEmail);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
}

// The first case is a confirmed account with a wrong password, the second the right password of an
// unconfirmed one. Together they show that the two refusals stay distinguishable by code and by
// text.
TEST_F(AuthHttpTest, RefusedSignInsCarryGoTrueBodiesAndNoTokens) {
  struct Case {
    std::string email, password;
    const char* errorCode;
    // The sign-in screen shows the service's text only when it speaks of confirmation.
    bool speaksOfConfirmation;
  } cases[] = {
      {settings.demoEmail, "wrong", "invalid_credentials", false},
      {settings.unverifiedEmail, settings.unverifiedPassword, "email_not_confirmed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errorCode);
    auto res = passwordGrant(c.email, c.password);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    auto body = json::parse(res->body);
    EXPECT_EQ(body["code"], 400);
    EXPECT_EQ(body["error_code"], c.errorCode);
    EXPECT_EQ(body["error"], "invalid_grant");
    // The OAuth pair that token clients read carries GoTrue's own text.
    EXPECT_EQ(body["error_description"], body["msg"]);
    auto text = body["msg"].get<std::string>();
    // Lower-casing first lets "Confirm" at the start of a sentence count as well. The lambda takes
    // unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_EQ(text.find("confirm") != std::string::npos, c.speaksOfConfirmation) << text;
    EXPECT_FALSE(body.contains("access_token"));
  }
}

TEST_F(AuthHttpTest, EveryCallNeedsTheRightApiKey) {
  auto c = client(kAuthAddress);
  // The credentials are valid on purpose: the key is then the only thing wrong with the sign-in
  // request, so a 401 can only come from the key check.
  const std::string body = json({{"email", settings.demoEmail}, {"password", settings.demoPassword}}).dump();
  struct Case {
    httplib::Headers headers;
    const char* message;
  } cases[] = {
      {{}, "No API key found in request"},
      {{{"apikey", "not-the-key"}}, "Invalid API key"},
      {{{"apikey", settings.anonKey + "x"}}, "Invalid API key"},
  };
  for (const auto& k : cases) {
    std::vector<httplib::Result> results;
    results.push_back(c.Post("/auth/v1/token?grant_type=password", k.headers, body, "application/json"));
    results.push_back(c.Get("/auth/v1/user", k.headers));
    results.push_back(c.Post("/auth/v1/logout?scope=local", k.headers, "", ""));
    results.push_back(c.Get("/auth/v1/__stats", k.headers));
    for (auto& res : results) {
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 401);
      EXPECT_EQ(json::parse(res->body)["message"], k.message);
      EXPECT_EQ(res->body.find("access_token"), std::string::npos);
    }
  }
  // Nothing was counted as a sign-in attempt.
  EXPECT_EQ(stat("password_grants"), 0);
}

TEST_F(AuthHttpTest, MalformedBodiesAndUnknownGrantsAreRefused) {
  auto c = client(kAuthAddress);
  // The token endpoint's refusals carry the OAuth error of RFC 6749 beside GoTrue's code.
  const struct {
    // The requests are sent while the array is being initialised, in the order listed: text that
    // is not JSON, JSON without a password, and a grant type the service does not know. The loop
    // only looks at the stored answers.
    httplib::Result res;
    const char* errorCode;
    const char* oauthError;
  } refusals[] = {
      {c.Post("/auth/v1/token?grant_type=password", apiHeaders(), "{not json", "application/json"),
       "bad_json", "invalid_request"},
      {post("/auth/v1/token?grant_type=password", {{"email", settings.demoEmail}}), "validation_failed",
       "invalid_request"},
      {post("/auth/v1/token?grant_type=magic", json::object()), "unsupported_grant_type",
       "unsupported_grant_type"},
  };
  for (const auto& r : refusals) {
    ASSERT_TRUE(r.res) << r.errorCode;
    EXPECT_EQ(r.res->status, 400) << r.errorCode;
    auto body = json::parse(r.res->body);
    EXPECT_EQ(body["error_code"], r.errorCode);
    EXPECT_EQ(body["error"], r.oauthError) << r.errorCode;
    EXPECT_EQ(body["error_description"], body["msg"]) << r.errorCode;
  }
  // Elsewhere a refusal has GoTrue's fields only.
  auto res = c.Get("/auth/v1/nowhere", apiHeaders());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  auto body = json::parse(res->body);
  EXPECT_EQ(body["error_code"], "not_found");
  EXPECT_EQ(body["code"], 404);
  EXPECT_FALSE(body.contains("error"));
  EXPECT_FALSE(body.contains("error_description"));
}

TEST_F(AuthHttpTest, ExpiredAndForgedTokensGet401) {
  auto session = demoSession();
  auto token = session["access_token"].get<std::string>();
  // Keeps everything up to and including the last dot, that is the header and claims of the JWT,
  // and puts 32 bytes of "x" in place of the signature. The token still has a valid shape and
  // unexpired claims, so the signature check has to be what refuses it.
  auto forged = token.substr(0, token.rfind('.') + 1) + base64urlEncode(std::string(32, 'x'));
  auto res = getUser(forged);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(json::parse(res->body)["error_code"], "bad_jwt");

  // Advancing by exactly the lifetime tests the boundary: a token is already expired in the second
  // named by its expiry, not one second later.
  clock.advance(settings.accessTtlSeconds);
  res = getUser(token);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(json::parse(res->body)["error_code"], "bad_jwt");
  // GoTrue gives an expired token the same code as a forged one; only its text tells them apart.
  EXPECT_NE(json::parse(res->body)["msg"].get<std::string>().find("expired"), std::string::npos);
}

// Walks one session through a rotation and a late reuse. The first refresh trades the original
// token for a new pair; presenting the original again after the reuse interval must end the
// session for both holders, the rightful one included.
TEST_F(AuthHttpTest, ReusedRefreshTokenRevokesTheSessionAndEveryCallIsCounted) {
  auto session = demoSession();
  auto res = post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  auto rotated = json::parse(res->body);

  // Past the reuse interval a spent token is a stolen copy, not a second tab.
  clock.advance(settings.refreshReuseSeconds + 1);
  res = post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(json::parse(res->body)["error_code"], "refresh_token_already_used");
  EXPECT_EQ(json::parse(res->body)["error"], "invalid_grant");

  // The rotated token has not been used before, so its refusal shows that the whole session was
  // revoked and not just the token that was presented twice.
  res = post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", rotated["refresh_token"]}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(getUser(rotated["access_token"])->status, 200);
  // One refresh succeeded and two were refused, so the counter counts attempts, not successes. The
  // single password grant is the one made by demoSession().
  EXPECT_EQ(stat("refresh_grants"), 3);
  EXPECT_EQ(stat("password_grants"), 1);
}

TEST_F(AuthHttpTest, LogoutMakesTheAccessTokenFail) {
  auto session = demoSession();
  auto c = client(kAuthAddress);
  auto headers = apiHeaders();
  headers.emplace("Authorization", "Bearer " + session["access_token"].get<std::string>());
  // The page sends the logout with no body and no content type.
  auto res = c.Post("/auth/v1/logout?scope=local", headers, "", "");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
  EXPECT_TRUE(res->body.empty());
  res = getUser(session["access_token"]);
  ASSERT_TRUE(res);
  // The token itself is still well signed and unexpired, since the clock has not moved; only its
  // session is gone. That is why the answer is 403 with a code of its own and not the 401 of a bad
  // token.
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(json::parse(res->body)["error_code"], "session_not_found");
}

TEST_F(AuthHttpTest, CorsIsAnsweredForThePageOriginOnly) {
  auto c = client(kAuthAddress);
  // A browser sends a preflight without the custom headers it asks about, so this one carries no
  // API key. The service has to answer it before the key check, or the page could never make its
  // real request.
  httplib::Headers preflight = {{"Origin", settings.pageOrigin},
                                {"Access-Control-Request-Method", "POST"},
                                {"Access-Control-Request-Headers", "apikey, content-type"}};
  auto res = c.Options("/auth/v1/token?grant_type=password", preflight);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), settings.pageOrigin);
  auto allowed = res->get_header_value("Access-Control-Allow-Headers");
  for (const char* h : {"apikey", "authorization", "content-type", "x-client-info"}) {
    EXPECT_NE(allowed.find(h), std::string::npos) << h;
  }
  // The API calls carry their tokens in headers rather than cookies, so the browser needs no
  // permission to send credentials across origins.
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Credentials"));

  res = c.Options("/auth/v1/token",
                  {{"Origin", "http://evil.test"}, {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));

  // Actual answers, refusals included, carry the header for the page's origin so it can read them.
  auto headers = apiHeaders();
  headers.emplace("Origin", settings.pageOrigin);
  res = c.Post("/auth/v1/token?grant_type=password", headers, "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), settings.pageOrigin);
  // The API key is left out here. Without the CORS header on the 401 the page would see a bare
  // network error instead of the service's message.
  res = c.Post("/auth/v1/token?grant_type=password", {{"Origin", settings.pageOrigin}}, "{}",
               "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), settings.pageOrigin);
  headers = apiHeaders();
  headers.emplace("Origin", "http://evil.test");
  // The key is valid and only the origin is foreign. The status is not checked, because CORS
  // decides whether the page may read the answer, not whether the request is processed.
  res = c.Post("/auth/v1/token?grant_type=password", headers, "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
}

// Goes through the whole flow twice: consent page, form, redirect with a code, exchange. The first
// round returns to the desktop scheme and fails on the verifier, the second returns to the start
// page and succeeds.
TEST_F(AuthHttpTest, GoogleStandInRoundTripWithPkce) {
  auto [state, cookie] = openConsentPage("velmoradesktop://auth-callback");
  auto res = submitConsent(state, cookie, "allow");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 303) << res->body;
  auto location = res->get_header_value("Location");
  // Searching backwards from position 0 can only match at the very start, so this is a prefix test
  // that also fails for a Location with anything before the scheme.
  EXPECT_EQ(location.rfind("velmoradesktop://auth-callback?code=", 0), 0u) << location;
  auto code = codeFrom(location);

  // PKCE verifiers have at least 43 characters, so this one is valid in form and is refused
  // because it does not match the challenge, not because of its length.
  res = exchange(code, std::string(43, 'A'));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(json::parse(res->body)["error_code"], "bad_code_verifier");

  // The mismatch spent the code; a fresh round with the right verifier signs in, once.
  std::tie(state, cookie) = openConsentPage(settings.startUrl);
  code = codeFrom(submitConsent(state, cookie, "allow")->get_header_value("Location"));
  res = exchange(code, kVerifier);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["user"]["email"], settings.demoEmail);
  // The same code and the right verifier a second time: a code is used up by a successful
  // exchange, and the service then no longer knows the flow.
  res = exchange(code, kVerifier);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(json::parse(res->body)["error_code"], "flow_state_not_found");
}

TEST_F(AuthHttpTest, ConsentFormRefusesReplayAndOtherBrowsers) {
  auto [state, cookie] = openConsentPage(settings.startUrl);
  // The state is genuine but comes without the cookie set beside it. Knowing the state alone must
  // not be enough, since the cookie ties the form to the browser that opened it.
  auto res = submitConsent(state, "", "allow");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_FALSE(res->has_header("Location"));
  EXPECT_NE(res->body.find("role=\"alert\""), std::string::npos);

  // A new page gives a fresh state and cookie, so the replay check does not depend on what the
  // refused form above did to the first pair.
  std::tie(state, cookie) = openConsentPage(settings.startUrl);
  ASSERT_EQ(submitConsent(state, cookie, "allow")->status, 303);
  // Both values are right but already spent. The 400 tells this apart from the 403 of a missing
  // cookie, and no Location means that no second code is handed out.
  res = submitConsent(state, cookie, "allow");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_FALSE(res->has_header("Location"));
}

TEST_F(AuthHttpTest, DeclineReturnsAnErrorDescription) {
  auto [state, cookie] = openConsentPage(settings.startUrl);
  // Sent raw, because httplib's client percent-decodes the Location header it receives.
  const std::string form = "state=" + state + "&decision=decline";
  auto answer = testing::rawRequest(
      kAuthAddress, port(),
      "POST /auth/v1/authorize/consent HTTP/1.1\r\nHost: 127.0.0.2\r\n"
      "Cookie: vl_consent=" +
          cookie + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
          std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
  ASSERT_EQ(testing::statusOf(answer), 303) << answer;
  std::smatch m;
  // Takes the header value up to the carriage return, exactly as it came over the wire.
  ASSERT_TRUE(std::regex_search(answer, m, std::regex("\r\nLocation: ([^\r]*)\r\n")));
  const std::string location = m[1];
  // The whole URL is compared, which fixes the order of the parameters and the encoding of spaces
  // as %20 instead of "+". Declining is a normal end of the flow, so the browser is sent back to
  // the app with an error rather than left on an error page.
  EXPECT_EQ(location,
            settings.startUrl +
                "?error=access_denied&error_code=access_denied&error_description=Google%20sign-in%20was%20"
                "cancelled.");
}

TEST_F(AuthHttpTest, AuthorizeRefusesRedirectsOffTheListWithAGoTrueError) {
  for (const char* target :
       {"http://evil.test/", "http://127.0.0.1:8787/desktop/?next=x", "javascript:alert(1)"}) {
    auto res =
        client(kAuthAddress)
            .Get(("/auth/v1/authorize?provider=google&redirect_to=" + testing::encodeComponent(target) +
                  "&code_challenge=" + kChallenge + "&code_challenge_method=s256"));
    ASSERT_TRUE(res);
    // The refusal is answered in place. Sending the error to the requested address would already
    // be a redirect to a target that is not on the list. The missing cookie shows that no consent
    // was started either.
    EXPECT_EQ(res->status, 400) << target;
    EXPECT_EQ(json::parse(res->body)["error_code"], "validation_failed");
    EXPECT_FALSE(res->has_header("Set-Cookie"));
  }
}

TEST_F(AuthHttpTest, ConsentPageIsSafeMarkup) {
  auto res = client(kAuthAddress)
                 .Get(("/auth/v1/authorize?provider=google&redirect_to=" +
                       testing::encodeComponent(settings.startUrl) + "&code_challenge=" + kChallenge +
                       "&code_challenge_method=s256"));
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("Continue as " + settings.demoEmail), std::string::npos);
  EXPECT_NE(res->body.find("<html lang=\"en\">"), std::string::npos);
  // Keeps other pages from showing the consent page in a frame, where a user could be led to press
  // its button without seeing what it approves.
  EXPECT_NE(res->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
            std::string::npos);
  // The page contains a state that works only once, so a cached copy would offer a form that can
  // no longer be submitted.
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
}

// Has no SetUp of its own, so the suite is not yet running when the test body begins and the demo
// account can still be changed.
class AuthHttpEscapingTest : public testing::SuiteFixture {};

TEST_F(AuthHttpEscapingTest, TheOfferedAccountIsEscapedInTheConsentPage) {
  settings.demoEmail = "<img src=x onerror=alert(1)>@velmora.test";
  startSuite();
  auto res = client(kAuthAddress)
                 .Get(("/auth/v1/authorize?provider=google&redirect_to=" +
                       testing::encodeComponent(settings.startUrl) + "&code_challenge=" + kChallenge +
                       "&code_challenge_method=s256"));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // Two checks are needed: the raw tag must be absent, and the escaped text must be present, as a
  // page that simply dropped the address would pass the first alone. Only the angle brackets
  // change; "=" and the parentheses stay.
  EXPECT_EQ(res->body.find("<img"), std::string::npos);
  EXPECT_NE(res->body.find("Continue as &lt;img src=x onerror=alert(1)&gt;@velmora.test"), std::string::npos);
}

// Starts the suite from the test body as well, because the lifetime has to be set beforehand.
class AuthHttpTtlTest : public testing::SuiteFixture {};

TEST_F(AuthHttpTtlTest, AccessTokenLifetimeIsASetting) {
  settings.accessTtlSeconds = 1;
  startSuite();
  auto c = client(kAuthAddress);
  auto res = c.Post("/auth/v1/token?grant_type=password", apiHeaders(),
                    json({{"email", settings.demoEmail}, {"password", settings.demoPassword}}).dump(),
                    "application/json");
  ASSERT_TRUE(res);
  auto body = json::parse(res->body);
  EXPECT_EQ(body["expires_in"], 1);
  // Exact equality works because the fixture's clock moves only when told to. With the clock at
  // 1000, expires_at is 1001; after advance(1) the time equals it, and the token is refused.
  EXPECT_EQ(body["expires_at"], clock.now() + 1);
  clock.advance(1);
  auto headers = apiHeaders();
  headers.emplace("Authorization", "Bearer " + body["access_token"].get<std::string>());
  EXPECT_EQ(c.Get("/auth/v1/user", headers)->status, 401);
}

}  // namespace
}  // namespace vl::devsuite
