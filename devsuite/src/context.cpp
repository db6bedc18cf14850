/*
 * Reads the wall clock and fills in JSON answers, the failure answer being a fixed body sent
 * through the same helper.
 */
#include "context.h"

#include <chrono>

namespace vl::devsuite {

std::int64_t systemNow() {
  using namespace std::chrono;
  // The cast drops fractions: 1.9 s gives 1.
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void sendJson(httplib::Response& res, int status, const std::string& jsonBody) {
  res.status = status;
  res.set_content(jsonBody, "application/json; charset=utf-8");
}

void sendUnexpectedFailure(httplib::Response& res) {
  sendJson(res, 500, R"({"code":500,"error_code":"unexpected_failure","msg":"Unexpected failure"})");
}

}  // namespace vl::devsuite
