#include "drive_content.h"

#include <cstdio>
#include <memory>

#include "drive_names.h"

namespace vl::devsuite {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Result<void> sendNodeContent(const httplib::Request& req, httplib::Response& res, DriveStore& store,
                             const Node& node) {
  if (node.isFolder() || !node.storageKey) return fail(422, "not_a_file", "Folders have no content to open.");
  // shared_ptr calls its deleter even for a null pointer, so the file is only wrapped once it is open.
  std::FILE* opened = std::fopen(store.blobPath(*node.storageKey).c_str(), "rb");
  if (!opened) return fail(404, "content_missing", "The content of this file is missing.");
  std::shared_ptr<std::FILE> file(opened, FileCloser{});

  const auto size = static_cast<std::uint64_t>(node.size);
  // The server library would apply the Range header again on top of this answer, and it trusts ranges
  // beyond the end; the range is resolved here instead, so its own handling is switched off for this
  // request. The request object is not const in the server, only the handler's view of it is.
  const auto range = parseRange(req.get_header_value("Range"), size);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the server owns a mutable request (see above).
  const_cast<httplib::Request&>(req).ranges.clear();

  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "private, no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The content is the user's, not the site's: a browser that shows it directly runs none of it.
  res.set_header("Content-Security-Policy", "sandbox");
  res.set_header("Content-Disposition", contentDisposition(req.get_param_value("inline") == "1", node.name));
  const auto type = safeContentType(node.mime.value_or(""));

  if (range.kind == RangeRequest::Unsatisfiable) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return fail(416, "range_not_satisfiable", "The requested part of the file doesn't exist.");
  }
  std::uint64_t first = 0;
  std::uint64_t length = size;
  res.status = 200;
  if (range.kind == RangeRequest::Partial) {
    first = range.range.first;
    length = range.range.last - range.range.first + 1;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                        std::to_string(range.range.last) + "/" + std::to_string(size));
  }
  if (length == 0) {
    res.set_content("", type);
    return success();
  }
  res.set_content_provider(static_cast<std::size_t>(length), type,
                           [file, first](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                             char buffer[64 * 1024];
                             if (std::fseek(file.get(), static_cast<long>(first + offset), SEEK_SET) != 0)
                               return false;
                             const auto n = std::fread(buffer, 1, std::min(want, sizeof buffer), file.get());
                             if (n == 0) return false;
                             return sink.write(buffer, n);
                           });
  return success();
}

}  // namespace vl::devsuite
