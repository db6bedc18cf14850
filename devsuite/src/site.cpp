#include "site.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "content_types.h"
#include "site_paths.h"

namespace vl::devsuite {

namespace {

void sendNotFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("Not Found\n", "text/plain; charset=utf-8");
}

void serveFile(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  // Folders are addressed with their trailing slash so that relative links inside them resolve.
  for (const char* folder : {"/desktop", "/signup", "/app"}) {
    if (req.path == folder) {
      res.status = 301;
      res.set_header("Location", std::string(folder) + "/");
      return;
    }
  }
  auto file = resolveSiteFile(ctx.siteDir, req.target, req.path);
  if (!file) return sendNotFound(res);

  std::ifstream in(*file, std::ios::binary);
  if (!in) return sendNotFound(res);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  res.status = 200;
  // Content-hashed page files never change under their name; everything else is revalidated.
  bool hashed = req.path.rfind("/desktop/app/", 0) == 0;
  res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(body, contentTypeFor(*file));
}

}  // namespace

void registerSiteRoutes(Servers& servers, Context& ctx) {
  servers.site.Get(R"(/.*)",
                   [&ctx](const httplib::Request& req, httplib::Response& res) { serveFile(req, res, ctx); });
  // The store app is a plain page of its own host.
  servers.store.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Velmora Store</title></head>"
        "<body><main><h1>Velmora Store</h1><p>Apps and add-ons for your Velmora "
        "account.</p></main></body></html>",
        "text/html; charset=utf-8");
  });
}

}  // namespace vl::devsuite
