#pragma once

// The host's side of the update helper program (update_helper_protocol.h): an HTTP transport and an
// unpack function that run the helper for each request and read its answer. Each run is a process
// that ends with its request, so whatever libcurl and libarchive hold is returned to the system then.

#include <filesystem>
#include <memory>
#include <string>

#include "archive_unpack.h"
#include "http_transport.h"

namespace vl::update {

// The helper installed beside `executable` (the running program's resolved path).
std::filesystem::path updateHelperBeside(const std::filesystem::path& executable);

// The transport's rules are libcurl's transport's (curl_transport.h): `allowLoopbackHttp` mirrors the
// updater's rule for redirect targets, `userAgent` is sent with each request.
std::shared_ptr<HttpTransport> makeHelperTransport(std::filesystem::path program, bool allowLoopbackHttp,
                                                   std::string userAgent);

// unpackTarGz run in the helper; the archive reaches it as its standard input.
UnpackFunction makeHelperUnpack(std::filesystem::path program);

}  // namespace vl::update
