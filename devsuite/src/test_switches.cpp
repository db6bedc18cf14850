/*
 * Lets small files in the data directory change a few answers of the site server while it runs. A
 * pre-routing handler matches the method and path of a request, reads the switch that belongs to
 * that route, and either fills in the answer and reports Handled or reports Unhandled, which
 * leaves the request to the ordinary routes. Switch values are not cached: they are read from disk
 * for each matching request, and a hung answer rereads its switch while it waits, so a flip takes
 * effect without a restart.
 */
#include "test_switches.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

namespace vl::devsuite {

namespace {

constexpr const char* kCatalogueScript = "/assets/vl-apps.js";
constexpr const char* kHandoff = "/api/account/handoff";
constexpr std::string_view kNodes = "/api/drive/v1/nodes/";
constexpr std::string_view kContent = "/content";
// The length a cut answer announces; it stops after the first half.
constexpr std::size_t kCutLength = std::size_t{64} * 1024;
constexpr auto kHangPoll = std::chrono::milliseconds(50);
// A hung answer gives up in the end, so a forgotten switch cannot hold a connection for ever.
constexpr auto kHangLimit = std::chrono::seconds(120);

// A file that cannot be opened gives an empty string rather than an error, which is how
// switchValue comes to read a missing switch as "off".
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The launcher script as the switch wants it: whole, or told to list only its "extra" link.
std::string catalogueScript(const Context& ctx, const std::string& mode) {
  auto script = readFile(ctx.siteDir / "assets" / "vl-apps.js");
  // The assignment goes in front because it must have run before the script's own code looks at
  // it.
  if (mode == "extra") script = "window.__vlAppsOnly = ['extra'];\n" + script;
  return script;
}

void sendScript(httplib::Response& res, const std::string& script) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(script, "text/javascript; charset=utf-8");
}

// The headers go out at once and the body waits until the switch changes (or the server stops), so
// the page's script element neither loads nor fails meanwhile.
void sendHungScript(httplib::Response& res, const Context& ctx) {
  res.set_header("Cache-Control", "no-store");
  // The deadline is fixed once per request and copied into the provider, which is called again and
  // again after this function has returned. ctx is held by reference and so must outlive the
  // answer.
  const auto until = std::chrono::steady_clock::now() + kHangLimit;
  res.set_chunked_content_provider("text/javascript; charset=utf-8",
                                   [&ctx, until](std::size_t, httplib::DataSink& sink) {
                                     const auto mode = switchValue(ctx, "catalogue");
                                     if (mode == "hang" && std::chrono::steady_clock::now() < until) {
                                       std::this_thread::sleep_for(kHangPoll);
                                       // False ends the answer once the client has gone, so an
                                       // abandoned request does not poll until the limit.
                                       return sink.is_writable();
                                     }
                                     // The status line has already been sent here, so a switch
                                     // that moves from "hang" to "fail" can no longer give a 503
                                     // and yields the whole script instead. When the limit ran out
                                     // with "hang" still set, the body ends empty.
                                     if (mode != "hang") {
                                       const auto script = catalogueScript(ctx, mode);
                                       sink.write(script.data(), script.size());
                                     }
                                     sink.done();
                                     return true;
                                   });
}

httplib::Server::HandlerResponse applyCatalogueSwitch(const Context& ctx, httplib::Response& res) {
  const auto mode = switchValue(ctx, "catalogue");
  if (mode.empty()) return httplib::Server::HandlerResponse::Unhandled;
  if (mode == "fail") {
    res.status = 503;
    res.set_content("Service Unavailable\n", "text/plain; charset=utf-8");
  } else if (mode == "hang") {
    sendHungScript(res, ctx);
  } else {
    // An unknown word also ends up here and serves the whole script.
    sendScript(res, catalogueScript(ctx, mode));
  }
  return httplib::Server::HandlerResponse::Handled;
}

httplib::Server::HandlerResponse applyHandoffSwitch(const Context& ctx, httplib::Response& res) {
  const auto mode = switchValue(ctx, "handoff");
  if (mode == "fail") {
    res.status = 500;
    res.set_content(R"({"error":"unexpected_failure"})", "application/json");
  } else if (mode == "empty") {
    res.set_content(R"({"url":null})", "application/json");
  } else {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  return httplib::Server::HandlerResponse::Handled;
}

bool isContentPath(std::string_view path) {
  // The strict size comparison demands at least one character between prefix and suffix. They are
  // 20 and 8 long, so a match needs 29; "/api/drive/v1/nodes/content" has 27, its two parts
  // sharing a slash, and is left alone.
  return path.size() > kNodes.size() + kContent.size() && path.starts_with(kNodes) &&
         path.ends_with(kContent);
}

httplib::Server::HandlerResponse applyContentSwitch(const Context& ctx, httplib::Response& res) {
  if (switchValue(ctx, "content") != "cut") return httplib::Server::HandlerResponse::Unhandled;
  res.set_header("Cache-Control", "no-store");
  // Returning false from the provider makes the server drop the connection with the body unfinished.
  res.set_content_provider(kCutLength, "application/octet-stream",
                           [](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                             if (offset >= kCutLength / 2) return false;
                             // Capping at the halfway mark makes the cut exact: at offset 30000
                             // with 16384 wanted, 2768 zeros go out, and the next call starts at
                             // 32768 and stops.
                             const std::string zeros(std::min(want, kCutLength / 2 - offset), '\0');
                             return sink.write(zeros.data(), zeros.size());
                           });
  return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

std::string switchValue(const Context& ctx, std::string_view name) {
  auto text = readFile(ctx.dataDir / "switches" / std::string(name));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The handler keeps a reference to ctx, so the context must outlive the site server. httplib holds
// a single pre-routing handler, and setting another on this server would replace this one.
void registerTestSwitches(Servers& servers, Context& ctx) {
  servers.site.set_pre_routing_handler([&ctx](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "GET" && req.path == kCatalogueScript) return applyCatalogueSwitch(ctx, res);
    if (req.method == "POST" && req.path == kHandoff) return applyHandoffSwitch(ctx, res);
    if (req.method == "GET" && isContentPath(req.path)) return applyContentSwitch(ctx, res);
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

}  // namespace vl::devsuite
