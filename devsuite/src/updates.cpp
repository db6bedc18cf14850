/*
 * Publishes the files of the data folder's updates directory on the site server. Both routes pass
 * a name through resolveUpdateFile, which accepts plain files with simple names, and then stream
 * the result with sendFile. They differ when there is no such file: the manifest answers 204,
 * another name 404.
 */
#include "updates.h"

#include <cstdio>
#include <memory>

#include "content_types.h"

namespace vl::devsuite {
namespace {

namespace fs = std::filesystem;

// Without a slash in the allowed set a name stays one path segment, and the ban on a leading dot
// rules out "..".
bool isPublishedName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void sendNotFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("Not Found\n", "text/plain; charset=utf-8");
}

// Streams the file rather than reading it whole: archives can be large.
void sendFile(httplib::Response& res, const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // The provider below holds a copy of this pointer, so the file stays open until the answer is
  // finished. shared_ptr runs its deleter for a null pointer too, hence the test.
  std::shared_ptr<std::FILE> in(std::fopen(file.c_str(), "rb"), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (ec || !in) return sendNotFound(res);
  res.status = 200;
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The provider treats a read of zero bytes as a failure, so an empty file is answered here.
  if (size == 0) {
    res.set_content("", contentTypeFor(file));
    return;
  }
  res.set_content_provider(static_cast<std::size_t>(size), contentTypeFor(file),
                           [in](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                             char buffer[64 * 1024];
                             // Seeking to the given offset each time also serves range requests,
                             // which need not start at 0.
                             if (std::fseek(in.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
                             // A call sends at most 64 KiB and httplib asks again from the new
                             // offset: 150000 bytes go out as 65536, 65536 and 18928.
                             const auto n = std::fread(buffer, 1, std::min(want, sizeof buffer), in.get());
                             if (n == 0) return false;
                             return sink.write(buffer, n);
                           });
}

}  // namespace

std::optional<fs::path> resolveUpdateFile(const fs::path& updatesDir, std::string_view name) {
  if (!isPublishedName(name)) return std::nullopt;
  const auto file = updatesDir / std::string(name);
  std::error_code ec;
  // A link could point anywhere; only plain files placed in the folder are published.
  if (!fs::is_regular_file(fs::symlink_status(file, ec)) || ec) return std::nullopt;
  return file;
}

void registerUpdateRoutes(Servers& servers, Context& ctx) {
  // This route must be registered before the pattern below, which also matches latest.json and
  // would answer 404 when nothing is published.
  servers.site.Get("/desktop/updates/latest.json", [&ctx](const httplib::Request&, httplib::Response& res) {
    auto manifest = resolveUpdateFile(ctx.dataDir / "updates", "latest.json");
    if (!manifest) {
      res.status = 204;  // nothing published: no newer release
      return;
    }
    sendFile(res, *manifest);
  });
  servers.site.Get(R"(/desktop/updates/([^/]*))",
                   [&ctx](const httplib::Request& req, httplib::Response& res) {
                     auto file = resolveUpdateFile(ctx.dataDir / "updates", req.matches[1].str());
                     if (!file) return sendNotFound(res);
                     sendFile(res, *file);
                   });
}

}  // namespace vl::devsuite
