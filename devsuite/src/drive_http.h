#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "auth.h"
#include "context.h"
#include "cors.h"
#include "drive_error.h"

namespace vl::devsuite {

// Answers with a JSON error body: the machine `error` code and the `userMessage` the page shows (an
// unexpectedFailure with the bare 500 of every service).
void sendDriveError(httplib::Response& res, const Error& error);

// What a drive handler gives: the JSON text of its 200 answer, or the refusal to answer instead.
using DriveAnswer = Result<std::string>;
void sendDriveAnswer(httplib::Response& res, const DriveAnswer& answer);

// Answers 200 with a JSON body.
void sendDriveJson(httplib::Response& res, const nlohmann::json& body);
// The same for a body already written as JSON text.
void sendDriveJsonText(httplib::Response& res, const std::string& body);

// What the page may do with the API across origins (the page is same-origin in the dev profile, but the
// API base may lie on another origin in production).
inline constexpr CorsPolicy kApiCors{
    .methods = "GET, POST, PUT, PATCH, OPTIONS",
    .requestHeaders = "Authorization, Content-Type, Range",
    .exposeHeaders = "Content-Disposition, Content-Range, Content-Length",
};

// The user the bearer token names, with the page's origin allowed to read the answer; refuses a request
// without one with the drive's 401 (and sets the WWW-Authenticate header of that answer).
Result<User> signedInUser(const httplib::Request& req, httplib::Response& res, Context& ctx);

// Runs `handler` for the user the bearer token names and sends what it gives; answers 401 when there is
// no such user.
void withUser(const httplib::Request& req, httplib::Response& res, Context& ctx,
              const std::function<DriveAnswer(const User&)>& handler);

// The request body as a JSON object; an empty body counts as {}.
Result<nlohmann::json> jsonObjectBody(const httplib::Request& req);

// A parent id field: absent or null means the top level.
Result<std::optional<std::string>> optionalIdField(const nlohmann::json& body, const char* key);

}  // namespace vl::devsuite
