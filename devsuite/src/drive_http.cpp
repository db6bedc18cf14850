/*
 * Turns what drive handlers give into HTTP answers and reads the parts of a request they share.
 * withUser is the usual path: it signs the user in, runs the handler, and passes its JSON text or
 * refusal to sendDriveAnswer. Handlers can therefore return a refusal as a value and leave status
 * and body to this code.
 */
#include "drive_http.h"

namespace vl::devsuite {

void sendDriveError(httplib::Response& res, const Error& error) {
  if (isUnexpectedFailure(error)) return sendUnexpectedFailure(res);
  nlohmann::json body = {{"error", error.code}, {"userMessage", error.message}, {"message", error.message}};
  res.status = error.status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendDriveAnswer(httplib::Response& res, const DriveAnswer& answer) {
  if (!answer) return sendDriveError(res, answer.error());
  sendDriveJsonText(res, *answer);
}

void sendDriveJson(httplib::Response& res, const nlohmann::json& body) {
  sendDriveJsonText(res, body.dump());
}

void sendDriveJsonText(httplib::Response& res, const std::string& body) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  // httplib copies the body in any case (it has no overload that takes it over).
  res.set_content(body, "application/json; charset=utf-8");
}

Result<User> signedInUser(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  // The origin is allowed before the token is checked, so that a page on another origin can read
  // the 401 as well.
  allowPageOrigin(req, res, ctx.settings, kApiCors);
  auto user = authenticate(req, ctx);
  if (user || isUnexpectedFailure(user.error())) return user;
  res.set_header("WWW-Authenticate", "Bearer");
  return fail(401, "unauthorized", "Please sign in again.");
}

void withUser(const httplib::Request& req, httplib::Response& res, Context& ctx,
              const std::function<DriveAnswer(const User&)>& handler) {
  // The lambda is called on the spot to give VL_TRY a function that returns DriveAnswer; a failed
  // sign-in skips the handler.
  sendDriveAnswer(res, [&]() -> DriveAnswer { return handler(VL_TRY(signedInUser(req, res, ctx))); }());
}

Result<nlohmann::json> jsonObjectBody(const httplib::Request& req) {
  if (req.body.empty()) return nlohmann::json::object();
  // With exceptions off, malformed JSON gives a discarded value; an array or a bare number parses
  // but is refused too.
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return fail(400, "bad_request", "The request couldn't be read.");
  return body;
}

Result<std::optional<std::string>> optionalIdField(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string())
    return fail(400, "bad_request", std::string("\"") + key + "\" must be a text or null.");
  const auto& text = it->get_ref<const std::string&>();
  // An empty text counts as the top level too.
  if (text.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{text};
}

}  // namespace vl::devsuite
