#pragma once

// The updater's HTTP transport over libcurl: TLS with the system's certificate store, redirects only
// to addresses the updater's own rule accepts, and bodies capped at the size the caller allows.

#include <memory>
#include <string>

#include "http_transport.h"

namespace vl::update {

// `allowLoopbackHttp` mirrors the updater's rule for redirect targets: HTTPS only in release builds.
std::shared_ptr<HttpTransport> makeCurlTransport(bool allowLoopbackHttp, std::string userAgent);

}  // namespace vl::update
