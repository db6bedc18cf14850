#pragma once

// The updater's HTTP transport over libcurl: TLS with the system's certificate store, redirects
// followed hop by hop (at most five), each checked against the updater's own rule before anything is
// sent to it, and bodies capped at the size the caller allows.

#include <memory>
#include <string>

#include "http_transport.h"

namespace vl::update {

// `allowLoopbackHttp` mirrors the updater's rule for redirect targets: HTTPS only in release builds.
std::shared_ptr<HttpTransport> makeCurlTransport(bool allowLoopbackHttp, std::string userAgent);

}  // namespace vl::update
