#pragma once

// Helpers shared by the updater's unit tests: temporary folders, minisign keys and signatures made
// with Debian's minisign, archives written with libarchive (so that tests can build archives no
// honest packer would), an HTTP transport that answers from a table, a snapshot of a folder tree
// for "nothing changed" checks, and the two ways of unpacking (in this process and in the update
// helper program the build made).

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "update/archive_unpack.h"
#include "update/curl_transport.h"
#include "update/http_transport.h"
#include "update/minisign.h"
#include "update/update_helper.h"

namespace vl::updatetest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const fs::path& path, std::string_view data, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  fs::permissions(path, perms);
}

// A folder removed when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vl-updater-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string base64(std::string_view data) {
  std::string out(data.size() / 3 * 4 + 8, '\0');
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t o = 0;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
    out[o++] = table[(v >> 18) & 63];
    out[o++] = table[(v >> 12) & 63];
    out[o++] = i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
    out[o++] = i + 2 < data.size() ? table[v & 63] : '=';
  }
  out.resize(o);
  return out;
}

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A key pair made by Debian's minisign, without a password.
class MinisignKey {
 public:
  explicit MinisignKey(const fs::path& dir) : pub_(dir / "key.pub"), sec_(dir / "key.sec") {
    fs::create_directories(dir);
    run("minisign -G -W -p " + shellQuote(pub_.string()) + " -s " + shellQuote(sec_.string()));
  }
  // The "pubkey" setting: base64 of the whole public key file.
  std::string pubkeySetting() const { return base64(readFile(pub_)); }
  // The manifest's "signature": base64 of the whole .minisig file.
  std::string sign(std::string_view data, bool legacy = false) const {
    const auto file = sec_.parent_path() / "payload";
    const auto sig = sec_.parent_path() / "payload.minisig";
    writeFile(file, data);
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + shellQuote(sec_.string()) + " -m " +
        shellQuote(file.string()) + " -x " + shellQuote(sig.string()) + " -t 'release for tests'");
    return base64(readFile(sig));
  }

 private:
  static void run(const std::string& command) {
    const std::string quiet = command + " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(quiet.c_str()), 0) << command;
  }
  fs::path pub_, sec_;
};

// One entry of an archive built in a test.
struct ArchiveEntry {
  std::string path;
  std::string contents;  // regular files
  mode_t type = AE_IFREG;
  int perm = 0644;
  std::string linkTarget;  // symlinks (AE_IFLNK) and, with `hardlink`, hard links
  bool hardlink = false;
};

inline ArchiveEntry fileEntry(std::string path, std::string contents, int perm = 0644) {
  return ArchiveEntry{std::move(path), std::move(contents), AE_IFREG, perm, "", false};
}
inline ArchiveEntry dirEntry(std::string path) {
  return ArchiveEntry{std::move(path), "", AE_IFDIR, 0755, "", false};
}
inline ArchiveEntry symlinkEntry(std::string path, std::string target) {
  return ArchiveEntry{std::move(path), "", AE_IFLNK, 0777, std::move(target), false};
}
inline ArchiveEntry hardlinkEntry(std::string path, std::string target) {
  return ArchiveEntry{std::move(path), "", AE_IFREG, 0644, std::move(target), true};
}
inline ArchiveEntry specialEntry(std::string path, mode_t type) {
  return ArchiveEntry{std::move(path), "", type, 0644, "", false};
}

// A gzip-compressed pax tar archive with exactly these entries.
inline std::string makeTarGz(const std::vector<ArchiveEntry>& entries) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(nullptr, &archive_write_free);
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  // The buffer grows until the archive fits.
  while (true) {
    a.reset(archive_write_new());
    archive_write_add_filter_gzip(a.get());
    archive_write_set_format_pax_restricted(a.get());
    if (archive_write_open_memory(a.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) return {};
    bool fits = true;
    for (const auto& e : entries) {
      std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                          &archive_entry_free);
      archive_entry_set_pathname(entry.get(), e.path.c_str());
      archive_entry_set_perm(entry.get(), e.perm);
      if (e.hardlink) {
        archive_entry_set_hardlink(entry.get(), e.linkTarget.c_str());
      } else {
        archive_entry_set_filetype(entry.get(), e.type);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry.get(), e.linkTarget.c_str());
        if (e.type == AE_IFCHR || e.type == AE_IFBLK) archive_entry_set_rdev(entry.get(), makedev(1, 3));
        if (e.type == AE_IFREG)
          archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.contents.size()));
      }
      if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) fits = false;
      if (fits && e.type == AE_IFREG && !e.hardlink && !e.contents.empty() &&
          archive_write_data(a.get(), e.contents.data(), e.contents.size()) < 0)
        fits = false;
      if (!fits) break;
    }
    if (fits && archive_write_close(a.get()) == ARCHIVE_OK) return std::string(buffer.data(), used);
    buffer.resize(buffer.size() * 4);
  }
}

// Every path below `root` with its kind, permissions, contents or link target, in order.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto status = it->symlink_status();
    const auto key = fs::relative(it->path(), root).string();
    const auto perms = std::to_string(static_cast<int>(status.permissions()));
    if (fs::is_symlink(status)) {
      tree[key] = "link " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (fs::is_directory(status)) {
      tree[key] = "dir " + perms;
    } else {
      tree[key] = "file " + perms + " " + readFile(it->path());
    }
  }
  return tree;
}

// The update helper program of this build.
inline fs::path updateHelperProgram() { return VL_UPDATE_HELPER; }

// The updater fetches and unpacks in its own process (what the tests without the helper use) or, as the
// host does, in the update helper program; tests that must hold for both take the name as their
// parameter.
inline const std::vector<std::string> kIoKinds{"in_process", "helper"};

inline update::UnpackFunction unpackerNamed(const std::string& kind) {
  if (kind == "helper") return update::makeHelperUnpack(updateHelperProgram());
  return update::unpackTarGz;
}

inline std::shared_ptr<update::HttpTransport> transportNamed(const std::string& kind,
                                                             bool allowLoopbackHttp) {
  if (kind == "helper")
    return update::makeHelperTransport(updateHelperProgram(), allowLoopbackHttp, "velmora-desktop-tests");
  return update::makeCurlTransport(allowLoopbackHttp, "velmora-desktop-tests");
}

// Answers GET requests from a table and records what was asked.
class TableTransport : public update::HttpTransport {
 public:
  struct Request {
    std::string url;
    std::string accept;
  };
  std::map<std::string, Result<update::HttpResponse>> answers;
  std::vector<Request> requests;

  void answer(const std::string& url, long status, std::string body = {}) {
    answers.insert_or_assign(url,
                             Result<update::HttpResponse>(update::HttpResponse{status, std::move(body)}));
  }
  void unreachable(const std::string& url) {
    answers.insert_or_assign(url, Result<update::HttpResponse>(fail("Could not connect to server")));
  }

  Result<update::HttpResponse> get(const std::string& url, const std::string& accept,
                                   std::size_t maxBodyBytes) override {
    requests.push_back({url, accept});
    auto it = answers.find(url);
    if (it == answers.end()) return fail("Could not resolve host");
    if (it->second && it->second->body.size() > maxBodyBytes) return fail("The response is too large");
    return it->second;
  }
};

}  // namespace vl::updatetest
