#pragma once

// What the host and its update helper program (host/update_helper/) say to each other. The helper does
// the updater's network and archive work in a process of its own, so that libcurl, libarchive and their
// TLS stacks are loaded only while that work runs and never stay resident in the host's UI process.
//
//   velmora-update-helper get [--allow-loopback-http] --accept TYPE --user-agent AGENT --max-bytes N URL
//     writes "<status> <body length>\n" and then the body to its standard output;
//   velmora-update-helper unpack --max-total-bytes N --max-entries N ARCHIVE FOLDER
//     unpacks the .tar.gz file ARCHIVE ("-": standard input) into the empty FOLDER.
//
// Either ends with status 0 on success; otherwise it writes one line, the reason, to its standard error
// and ends with kFailed (kUsage when the arguments are wrong).

#include <string>
#include <string_view>

#include "http_transport.h"
#include "result.h"

namespace vl::update::helper {

// Found beside the running program, in the same version folder, never through PATH.
inline constexpr std::string_view kProgramName = "velmora-update-helper";

inline constexpr std::string_view kGet = "get";
inline constexpr std::string_view kUnpack = "unpack";
inline constexpr std::string_view kAllowLoopbackHttp = "--allow-loopback-http";
inline constexpr std::string_view kAccept = "--accept";
inline constexpr std::string_view kUserAgent = "--user-agent";
inline constexpr std::string_view kMaxBytes = "--max-bytes";
inline constexpr std::string_view kMaxTotalBytes = "--max-total-bytes";
inline constexpr std::string_view kMaxEntries = "--max-entries";
inline constexpr std::string_view kStandardInput = "-";

inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// The longest head a framed response can have: a status and a length, both decimal, and a line break.
inline constexpr std::size_t kMaxFrameHead = 64;

std::string frameHead(const HttpResponse& response);
// The response of a whole framed answer; an error when the answer is not exactly one frame.
Result<HttpResponse> parseFramedResponse(std::string_view framed);

}  // namespace vl::update::helper
