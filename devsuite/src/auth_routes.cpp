// The auth service's HTTP face: GoTrue's paths under /auth/v1 on the auth address, the apikey gate,
// CORS for the page's origin, and the consent page that stands in for Google.
#include "auth.h"
#include "auth_internal.h"
#include "cors.h"
#include "crypto.h"

namespace vl::devsuite {

namespace {

using nlohmann::json;

// Setting, reading and clearing the cookie share this name. The Path must also stay the same in
// both Set-Cookie headers, or the browser would keep the old cookie beside the cleared one.
constexpr const char* kConsentCookie = "vl_consent";

// An error in the shape GoTrue gives: code / error_code / msg; on the token endpoint also the OAuth pair
// error / error_description that token clients read.
void sendError(httplib::Response& res, const Error& error, bool tokenEndpoint = false) {
  // Unexpected failures leave by their own path, so their internal message is not written into the
  // body built below.
  if (isUnexpectedFailure(error)) return sendUnexpectedFailure(res);
  json body = {{"code", error.status}, {"error_code", error.code}, {"msg", error.message}};
  if (tokenEndpoint) {
    // RFC 6749's error for the request as a whole, and for a grant that cannot be honoured.
    const bool malformed = error.code == "validation_failed" || error.code == "bad_json";
    // For example, "validation_failed" becomes invalid_request, while "refresh_token_already_used"
    // and "invalid_credentials" both become invalid_grant. A new error code lands in invalid_grant
    // unless it is named here.
    body["error"] = malformed                                ? "invalid_request"
                    : error.code == "unsupported_grant_type" ? "unsupported_grant_type"
                                                             : "invalid_grant";
    body["error_description"] = error.message;
  }
  sendJson(res, error.status, body.dump());
}

// Success is answered with 200 and the JSON body, so a route that needs another status, such as
// logout with its 204, writes its response itself.
void send(httplib::Response& res, const Result<json>& answer, bool tokenEndpoint = false) {
  if (!answer) return sendError(res, answer.error(), tokenEndpoint);
  sendJson(res, 200, answer->dump());
}

// A browser blocks a cross-origin request that carries a non-safelisted header missing from
// requestHeaders, so a header newly sent by the page has to be added here too.
constexpr CorsPolicy kAuthCors{
    .methods = "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    .requestHeaders = "apikey, authorization, content-type, x-client-info",
    .exposeHeaders = "",
};

// Browser navigations (the authorize page and its form) cannot carry the apikey header.
bool isNavigation(const httplib::Request& req) {
  return req.path == "/auth/v1/authorize" || req.path == "/auth/v1/authorize/consent";
}

// Runs before routing for each request on the auth server. Handled ends the request with the
// response written here; Unhandled lets it go on to its route.
httplib::Server::HandlerResponse gate(const httplib::Request& req, httplib::Response& res,
                                      const Context& ctx) {
  // Preflights come first because browsers send them without the apikey header, and the key check
  // would refuse them.
  if (req.method == "OPTIONS") {
    answerPreflight(req, res, ctx.settings, kAuthCors);
    return httplib::Server::HandlerResponse::Handled;
  }
  // The origin headers are set before the key is checked, so the page can also read the 401
  // answers below.
  allowPageOrigin(req, res, ctx.settings, kAuthCors);
  if (isNavigation(req)) return httplib::Server::HandlerResponse::Unhandled;
  if (!req.has_header("apikey")) {
    sendJson(res, 401,
             json({{"message", "No API key found in request"},
                   {"hint", "No `apikey` request header or url param was found."}})
                 .dump());
    return httplib::Server::HandlerResponse::Handled;
  }
  // The comparison takes the same time wherever the first difference lies, so timing does not help
  // to guess the key piece by piece.
  if (!constantTimeEquals(req.get_header_value("apikey"), ctx.settings.anonKey)) {
    sendJson(res, 401,
             json({{"message", "Invalid API key"},
                   {"hint", "Double check your Supabase `anon` or `service_role` API key."}})
                 .dump());
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

// Picks the grant by the grant_type parameter, while the fields of the grant come from the JSON
// body. The body is checked first, so a broken body with an unknown type is answered with
// bad_json.
Result<json> grant(const httplib::Request& req, Context& ctx) {
  auto grantType = req.get_param_value("grant_type");
  // The false turns exceptions off: a syntax error gives a discarded value, which the next check
  // catches.
  auto body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return fail(400, "bad_json", "Could not parse request body as JSON");
  if (grantType == "password") return authsvc::passwordGrant(ctx, body);
  if (grantType == "pkce") return authsvc::pkceGrant(ctx, body);
  if (grantType == "refresh_token") return authsvc::refreshGrant(ctx, body);
  return fail(400, "unsupported_grant_type", "unsupported_grant_type");
}

// Makes text fit for element content and for quoted attribute values, which is why both kinds of
// quote are replaced. It works in one pass, so the ampersands it writes are not escaped again:
// a"<b becomes a&quot;&lt;b.
std::string escapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

constexpr const char* kPageStyle =
    "body{margin:0;min-height:100vh;display:grid;place-items:center;background:#f1f3f4;"
    "font:15px/1.5 system-ui,sans-serif;color:#202124}"
    "main{background:#fff;border-radius:12px;padding:32px 36px;max-width:380px;box-shadow:0 1px 4px #0003}"
    "h1{font-size:22px;margin:0 0 4px}p{margin:0 0 20px;color:#5f6368}"
    "button{display:block;width:100%;margin-top:10px;padding:10px;border-radius:6px;font:inherit;cursor:"
    "pointer}"
    ".allow{background:#1a73e8;color:#fff;border:0}.decline{background:#fff;color:#1a73e8;border:1px solid "
    "#dadce0}"
    "button:focus-visible{outline:3px solid #174ea6;outline-offset:2px}";

// The title is escaped here, but content goes in as markup, so callers must escape each variable
// part of it themselves.
void sendPage(httplib::Response& res, int status, const std::string& title, const std::string& content) {
  res.status = status;
  // The page runs no script, cannot be framed (no clickjacking of the consent buttons), and posts its
  // form only back here.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'");
  res.set_header("X-Frame-Options", "DENY");
  // The consent page holds a one-time state, and a cached copy would offer a form that can no
  // longer be answered.
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_content(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
          escapeHtml(title) + "</title><style>" + kPageStyle + "</style></head><body>" + content +
          "</body></html>",
      "text/html; charset=utf-8");
}

// Splits the start of a sign-in over two channels: the nonce goes into a cookie and the state into
// a hidden form field. handleConsent passes both to finishConsent, which ties the form to the
// browser that was shown the page.
void handleAuthorize(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto start = authsvc::beginAuthorize(
      ctx, req.get_param_value("provider"), req.get_param_value("redirect_to"),
      req.get_param_value("code_challenge"), req.get_param_value("code_challenge_method"));
  if (!start) return sendError(res, start.error());
  // HttpOnly hides the nonce from scripts, SameSite=Lax keeps it off forms posted from other
  // sites, and Path limits it to the authorize page and the consent form below it.
  res.set_header("Set-Cookie", std::string(kConsentCookie) + "=" + start->browserNonce +
                                   "; Path=/auth/v1/authorize; HttpOnly; SameSite=Lax; Max-Age=" +
                                   std::to_string(ctx.settings.codeTtlSeconds));
  // Both buttons are named "decision", so the form carries the value of the one that was pressed.
  sendPage(res, 200, "Sign in with Google",
           "<main aria-labelledby=\"consent-title\"><h1 id=\"consent-title\">Sign in with Google</h1>"
           "<p>Choose an account to continue to Velmora Desktop.</p>"
           "<form method=\"post\" action=\"/auth/v1/authorize/consent\">"
           "<input type=\"hidden\" name=\"state\" value=\"" +
               escapeHtml(start->state) +
               "\"><button class=\"allow\" type=\"submit\" name=\"decision\" value=\"allow\">Continue as " +
               escapeHtml(start->email) +
               "</button><button class=\"decline\" type=\"submit\" name=\"decision\" value=\"decline\">"
               "Cancel</button></form></main>");
}

// Gives the first cookie with this name, or an empty string if there is none. For "a=1;
// vl_consent=xyz" the first pair ends at 3, the search goes on at 4, the leading space is dropped,
// and "xyz" comes back.
std::string cookieValue(const httplib::Request& req, std::string_view name) {
  auto header = req.get_header_value("Cookie");
  std::size_t pos = 0;
  while (pos < header.size()) {
    auto end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    auto pair = std::string_view(header).substr(pos, end - pos);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The name must be followed directly by "=", so "vl_consent2=x" does not match. The size test
    // comes first and keeps pair[name.size()] inside the pair.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    pos = end + 1;
  }
  return "";
}

// Only the exact value "allow" grants access; a missing or different decision counts as a refusal.
void handleConsent(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto decision = req.get_param_value("decision");
  auto redirect = authsvc::finishConsent(ctx, req.get_param_value("state"), cookieValue(req, kConsentCookie),
                                         decision == "allow");
  // This returns before the cookie is cleared, so an unexpected failure leaves the browser's nonce
  // in place.
  if (!redirect && isUnexpectedFailure(redirect.error())) return sendUnexpectedFailure(res);
  // The browser binding is spent with the state.
  res.set_header("Set-Cookie", std::string(kConsentCookie) +
                                   "=; Path=/auth/v1/authorize; HttpOnly; SameSite=Lax; "
                                   "Max-Age=0");
  if (redirect) {
    // 303 makes the browser fetch the target with GET instead of posting the form again.
    res.status = 303;
    res.set_header("Location", *redirect);
    res.set_header("Cache-Control", "no-store");
    return;
  }
  sendPage(
      res, redirect.error().status, "Sign-in failed",
      "<main aria-labelledby=\"error-title\"><h1 id=\"error-title\">Sign-in failed</h1><p role=\"alert\">" +
          escapeHtml(redirect.error().message) + "</p></main>");
}

}  // namespace

// The handlers keep a reference to ctx and run long after this function returns, so ctx must
// outlive the server.
void registerAuthRoutes(Servers& servers, Context& ctx) {
  auto& auth = servers.auth;
  auth.set_pre_routing_handler(
      [&ctx](const httplib::Request& req, httplib::Response& res) { return gate(req, res, ctx); });
  // The final true adds the OAuth error pair to refusals; the other routes leave it out.
  auth.Post("/auth/v1/token", [&ctx](const httplib::Request& req, httplib::Response& res) {
    send(res, grant(req, ctx), true);
  });
  auth.Get("/auth/v1/user", [&ctx](const httplib::Request& req, httplib::Response& res) {
    send(res, authsvc::getUser(ctx, req.get_header_value("Authorization")));
  });
  auth.Post("/auth/v1/logout", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto done = authsvc::logout(ctx, req.get_header_value("Authorization"), req.get_param_value("scope"));
    if (!done) return sendError(res, done.error());
    res.status = 204;
  });
  auth.Get("/auth/v1/authorize",
           [&ctx](const httplib::Request& req, httplib::Response& res) { handleAuthorize(req, res, ctx); });
  auth.Post("/auth/v1/authorize/consent",
            [&ctx](const httplib::Request& req, httplib::Response& res) { handleConsent(req, res, ctx); });
  // How many grants of each kind were asked for (no tokens), so tests can check that the page refreshes
  // once and only when it should.
  auth.Get("/auth/v1/__stats",
           [&ctx](const httplib::Request&, httplib::Response& res) { send(res, authsvc::counters(ctx.db)); });
  // Gives unmatched paths the service's JSON error shape.
  auth.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A handler that refused a request has already written its body, which must not be
        // replaced: a 404 "flow_state_not_found" keeps its own text.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404) {
          sendError(res, fail(404, "not_found", "The requested path does not exist"));
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      }));
}

}  // namespace vl::devsuite
