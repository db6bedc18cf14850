#pragma once

// The updater's view of HTTP: one GET at a time. The real transport is libcurl, which the host reaches
// through its update helper program (update_helper.h); the unit tests give the updater their own, so
// that they need no network.

#include <cstddef>
#include <string>

#include "result.h"

namespace vl::update {

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Fetches `url` with the header Accept set to `accept`. An error when the server cannot be reached
  // or when the body grows beyond `maxBodyBytes`; any status, 2xx or not, is a response.
  virtual Result<HttpResponse> get(const std::string& url, const std::string& accept,
                                   std::size_t maxBodyBytes) = 0;
};

// The reason phrase registered for an HTTP status code ("Not Found" for 404); "" when unknown.
std::string_view httpReasonPhrase(long status);

}  // namespace vl::update
