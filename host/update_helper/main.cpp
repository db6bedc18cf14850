// The update helper program: the updater's network and archive work, one request per run, for the host
// whose own process does not load libcurl and libarchive (update/update_helper_protocol.h says how the
// two talk). It reuses the updater's own transport and unpacker, so the rules are the same either way.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "update/archive_unpack.h"
#include "update/curl_transport.h"
#include "update/update_helper_protocol.h"

namespace {

namespace helper = vl::update::helper;
namespace fs = std::filesystem;

// The first word picks get or unpack, and parseArguments sorts the rest into this struct, which
// either command checks in full before it does any work. Its views point into argv and copy
// nothing, so they hold for the whole run. The outcome goes back as the exit code, with the reason
// for a failure on stderr; stdout carries only the framed answer of get.
struct Arguments {
  std::map<std::string_view, std::string_view> values;
  std::set<std::string_view> flags;
  std::vector<std::string_view> positional;
};

// Options that take a value take the next word; every other word is positional, so that an address or
// a path is never read as an option.
Arguments parseArguments(const std::vector<std::string_view>& words) {
  static const std::set<std::string_view> valued{helper::kAccept, helper::kUserAgent, helper::kMaxBytes,
                                                 helper::kMaxTotalBytes, helper::kMaxEntries};
  Arguments arguments;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The next word is taken whatever it looks like, and a repeated option keeps its last value.
    // An option that ends the line has no value and falls through to the positional words, where
    // the commands' checks turn it into the usage message.
    if (valued.contains(words[i]) && i + 1 < words.size()) {
      arguments.values[words[i]] = words[i + 1];
      ++i;
    } else if (words[i] == helper::kAllowLoopbackHttp) {
      arguments.flags.insert(words[i]);
    } else {
      arguments.positional.push_back(words[i]);
    }
  }
  return arguments;
}

// True only if the option was given and its whole text is a number that fits T. "10k" stops at the
// k and is refused, as are an empty text, a leading space and a value out of range. On false,
// value may already have been changed, so callers must not go on with it.
template <class T>
bool readNumber(const Arguments& arguments, std::string_view name, T& value) {
  auto found = arguments.values.find(name);
  if (found == arguments.values.end()) return false;
  const auto text = found->second;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The result is meant to be returned from main as the exit code.
int failed(const std::string& reason) {
  std::cerr << reason << '\n';
  return helper::kFailed;
}

int usage() {
  std::cerr << helper::kProgramName << ": usage: " << helper::kProgramName << ' ' << helper::kGet << " ["
            << helper::kAllowLoopbackHttp << "] " << helper::kAccept << " TYPE " << helper::kUserAgent
            << " AGENT " << helper::kMaxBytes << " N URL | " << helper::kProgramName << ' ' << helper::kUnpack
            << ' ' << helper::kMaxTotalBytes << " N " << helper::kMaxEntries << " N ARCHIVE FOLDER\n";
  return helper::kUsage;
}

// A pipe may take only part of the data: if 10000 bytes are offered and 4096 taken, the view
// shrinks to the remaining 5904 and the loop goes on. A signal that interrupts the call before
// anything is written just repeats it. On a failed write errno is left as it was for the caller's
// message.
bool writeAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int get(const Arguments& arguments) {
  std::size_t maxBytes = 0;
  const auto accept = arguments.values.find(helper::kAccept);
  const auto userAgent = arguments.values.find(helper::kUserAgent);
  if (arguments.positional.size() != 1 || accept == arguments.values.end() ||
      userAgent == arguments.values.end() || !readNumber(arguments, helper::kMaxBytes, maxBytes))
    return usage();
  auto transport = vl::update::makeCurlTransport(arguments.flags.contains(helper::kAllowLoopbackHttp),
                                                 std::string(userAgent->second));
  auto response = transport->get(std::string(arguments.positional[0]), std::string(accept->second), maxBytes);
  // Nothing has been written to stdout yet, so a request that fails leaves it empty.
  if (!response) return failed(response.error().message);
  // The head must go out before the body, and the body is not tried if the head fails. After a
  // failure here the reader may hold a partial answer, which only the exit code tells apart from a
  // full one.
  if (!writeAll(helper::frameHead(*response)) || !writeAll(response->body))
    return failed(std::string("The answer could not be passed on: ") + std::strerror(errno));
  return 0;
}

// The whole archive; "-" names standard input, which the host gives as a file held in memory.
vl::Result<std::string> readArchive(std::string_view name) {
  const fs::path path = name == helper::kStandardInput ? fs::path("/dev/stdin") : fs::path(name);
  std::ifstream file(path, std::ios::binary);
  if (!file) return vl::fail("The update archive " + std::string(name) + " could not be opened");
  std::ostringstream data;
  // An empty file yields an empty string, not an error, and it is unpackTarGz that then judges it.
  data << file.rdbuf();
  return data.str();
}

int unpack(const Arguments& arguments) {
  vl::update::UnpackLimits limits;
  if (arguments.positional.size() != 2 ||
      !readNumber(arguments, helper::kMaxTotalBytes, limits.maxTotalBytes) ||
      !readNumber(arguments, helper::kMaxEntries, limits.maxEntries))
    return usage();
  const fs::path into(arguments.positional[1]);
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is refused even if that folder is
  // empty. A missing path fails the first test, and is_empty runs only on a real folder. This
  // comes before the archive is read, so a wrong folder costs no reading.
  if (!fs::is_directory(fs::symlink_status(into, ec)) || !fs::is_empty(into, ec) || ec)
    return failed("The folder to unpack into is not an empty folder: " + into.string());
  auto archive = readArchive(arguments.positional[0]);
  if (!archive) return failed(archive.error().message);
  if (auto unpacked = vl::update::unpackTarGz(*archive, into, limits); !unpacked)
    return failed(unpacked.error().message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name; min keeps the range valid, and empty, when argc is 0.
  const std::vector<std::string_view> words(argv + std::min(argc, 1), argv + argc);
  if (words.empty()) return usage();
  // words[0] is the command and is left out, so it does not count among the positional words. The
  // check for empty above is what makes begin() + 1 valid.
  const auto arguments = parseArguments(std::vector<std::string_view>(words.begin() + 1, words.end()));
  if (words[0] == helper::kGet) return get(arguments);
  if (words[0] == helper::kUnpack) return unpack(arguments);
  return usage();
}
