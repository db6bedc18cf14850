/*
 * Serves the partner address: a POST route that redeems hand-off codes, and a catch-all GET that
 * answers from the partner folder of the site. The redeem route calls redeemHandoff directly on
 * the shared store, so a code spent here is also spent for the site's own redeem route.
 */
#include "partner.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "content_types.h"
#include "handoff.h"
#include "site_paths.h"

namespace vl::devsuite {

namespace {

void servePartnerFile(const httplib::Request& req, httplib::Response& res, const Context& ctx) {
  auto file = resolveSiteFile(ctx.siteDir / "partner", req.target, req.path);
  std::ifstream in;
  if (file) in.open(*file, std::ios::binary);
  if (!in) {
    res.status = 404;
    res.set_content("Not Found\n", "text/plain; charset=utf-8");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  // Keeps browsers to the content type sent rather than one guessed from the bytes.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                  contentTypeFor(*file));
}

}  // namespace

void registerPartnerRoutes(Servers& servers, Context& ctx) {
  // The code comes in a request body, never in the address, so it is in no request line.
  servers.partner.Post("/api/handoff/redeem", [&ctx](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    const auto field = body.is_object() ? body.find("tokenHash") : body.end();
    const bool isText = body.is_object() && field != body.end() && field->is_string();
    // Unparsable JSON, a body that is no object and a field that is not text become an empty
    // optional, the same result as an unknown code, and so answer 401.
    const auto redeemed =
        isText ? redeemHandoff(ctx, field->get<std::string>()) : std::optional<std::string>();
    // An error here means the redemption itself failed; a refused code is a success holding no
    // user id.
    if (!redeemed) return sendUnexpectedFailure(res);
    const auto& userId = *redeemed;
    res.status = userId ? 200 : 401;
    res.set_header("Cache-Control", "no-store");
    // The page learns only whether the sign-in worked; the user id is left out of the answer.
    res.set_content(nlohmann::json({{"signedIn", userId.has_value()}}).dump(), "application/json");
  });
  servers.partner.Get(R"(/.*)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    servePartnerFile(req, res, ctx);
  });
}

}  // namespace vl::devsuite
