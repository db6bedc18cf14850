#include "curl_transport.h"

#include <curl/curl.h>

#include <mutex>

#include "endpoint.h"

namespace vl::update {
namespace {

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Body {
  std::string data;
  std::size_t limit = 0;
  bool overflow = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (body->data.size() + n > body->limit) {
    body->overflow = true;
    return 0;  // makes curl stop with a write error
  }
  body->data.append(data, n);
  return n;
}

class CurlTransport : public HttpTransport {
 public:
  CurlTransport(bool allowLoopbackHttp, std::string userAgent)
      : allowLoopbackHttp_(allowLoopbackHttp), userAgent_(std::move(userAgent)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  // Redirects are followed here rather than by curl, so that every hop is checked against the updater's
  // rule before anything is sent to it: a refused address receives no request at all.
  Result<HttpResponse> get(const std::string& url, const std::string& accept,
                           std::size_t maxBodyBytes) override {
    std::string target = url;
    for (int hop = 0;; ++hop) {
      auto answer = VL_TRY(fetch(target, accept, maxBodyBytes));
      if (answer.location.empty()) return std::move(answer.response);
      if (hop == kMaxRedirects)
        return fail("The server redirected more than " + std::to_string(kMaxRedirects) + " times");
      if (!isAllowedUpdateUrl(answer.location, allowLoopbackHttp_))
        return fail("The server redirected to an address that is not allowed: " + answer.location);
      target = std::move(answer.location);
    }
  }

 private:
  static constexpr int kMaxRedirects = 5;

  struct Answer {
    HttpResponse response;
    std::string location;  // the absolute address a redirect points to; empty for any other answer
  };

  // One request, redirects not followed.
  Result<Answer> fetch(const std::string& url, const std::string& accept, std::size_t maxBodyBytes) {
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return fail("The HTTP client could not be initialised");
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, ("Accept: " + accept).c_str()));
    Body body;
    body.limit = maxBodyBytes;
    char error[CURL_ERROR_SIZE] = "";
    const char* protocols = allowLoopbackHttp_ ? "http,https" : "https";

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes));
    // Worker threads must not receive signals from the resolver's timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled transfer ends rather than holding the update task for ever; a slow one may go on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");

    const CURLcode code = curl_easy_perform(c);
    if (body.overflow || code == CURLE_FILESIZE_EXCEEDED)
      return fail("The response is larger than " + std::to_string(maxBodyBytes) + " bytes");
    if (code != CURLE_OK) return fail(*error ? std::string(error) : std::string(curl_easy_strerror(code)));

    Answer answer;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.response.status);
    // curl resolves a relative Location against the request's address; it names one only for 3xx.
    char* location = nullptr;
    if (answer.response.status >= 300 && answer.response.status < 400 &&
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
      answer.location = location;
    else
      answer.response.body = std::move(body.data);
    return answer;
  }

  bool allowLoopbackHttp_;
  std::string userAgent_;
};

}  // namespace

std::shared_ptr<HttpTransport> makeCurlTransport(bool allowLoopbackHttp, std::string userAgent) {
  return std::make_shared<CurlTransport>(allowLoopbackHttp, std::move(userAgent));
}

}  // namespace vl::update
