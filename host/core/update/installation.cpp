#include "installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <system_error>

#include "probation.h"

namespace vl::update {
namespace fs = std::filesystem;
namespace {

std::string randomSuffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (auto value = generator(); s.size() < 12; value >>= 4) s += digits[value & 15];
  return s;
}

// Removes a folder this updater created; errors are ignored because the folder is already out of use.
void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A version text becomes a folder name, so it may hold only the characters of a semantic version.
bool isSafeVersionName(std::string_view version) {
  if (version.empty() || version.front() == '.' || version.size() > 128) return false;
  for (char c : version) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
              c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

Result<fs::path> currentTarget(const Installation& installation) {
  std::error_code ec;
  auto target = fs::read_symlink(installation.currentLink(), ec);
  if (ec) return fail("The installation at " + installation.root.string() + " has no \"current\" link");
  return target;
}

Result<void> checkProgram(const fs::path& folder, const std::string& programName) {
  std::error_code ec;
  auto status = fs::symlink_status(folder / programName, ec);
  if (ec || !fs::is_regular_file(status))
    return fail("The update archive does not contain the program " + programName);
  if ((status.permissions() & fs::perms::owner_exec) == fs::perms::none)
    return fail("The update archive's program " + programName + " is not executable");
  return success();
}

// Points "current" at versions/<version> by renaming a fresh link over it.
Result<void> switchCurrent(const Installation& installation, const std::string& version) {
  const auto temporary = installation.root / (".current-" + randomSuffix());
  std::error_code ec;
  fs::create_symlink(fs::path("versions") / version, temporary, ec);
  if (ec) return fail("The update could not be installed: " + ec.message());
  fs::rename(temporary, installation.currentLink(), ec);
  if (ec) {
    fs::remove(temporary, ec);
    return fail("The update could not be switched in: " + ec.message());
  }
  return success();
}

// After a switch only the new version and the one that was current before it are kept.
void removeOlderVersions(const Installation& installation, const std::string& keepNew,
                         const fs::path& keepPrevious) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(installation.versionsDir(), ec)) {
    const auto name = entry.path().filename();
    if (name == keepNew || name == keepPrevious.filename()) continue;
    removeQuietly(entry.path());
  }
}

}  // namespace

Result<Installation> findInstallation(const fs::path& executable) {
  const auto versionDir = executable.parent_path();
  const auto versionsDir = versionDir.parent_path();
  Installation installation{versionsDir.parent_path()};
  installation.programName = executable.filename().string();
  std::error_code ec;
  if (versionsDir.filename() != "versions" || !fs::is_symlink(installation.currentLink(), ec))
    return fail("This copy of Velmora Desktop is not installed in a folder that can be updated (" +
                executable.string() + ")");
  return installation;
}

Result<void> installVersion(const Installation& installation, std::string_view archive,
                            const std::string& version, const UnpackFunction& unpack, UnpackLimits limits) {
  if (!isSafeVersionName(version))
    return fail("The update's version \"" + version + "\" cannot name a folder");
  const auto previous = VL_TRY(currentTarget(installation));
  // A second launch of the old program may be offered the version it already installed: it is in place,
  // so the restart that follows simply starts it.
  if (previous.filename() == version && checkProgram(installation.root / previous, installation.programName))
    return success();

  std::error_code ec;
  const auto staging = installation.versionsDir() / (".staging-" + randomSuffix());
  if (!fs::create_directory(staging, ec) || ec)
    return fail("The update could not be unpacked: " + (ec ? ec.message() : "the staging folder exists"));
  ::chmod(staging.c_str(), 0755);

  if (auto unpacked = unpack(archive, staging, limits); !unpacked) {
    removeQuietly(staging);
    return unpacked;
  }
  if (auto program = checkProgram(staging, installation.programName); !program) {
    removeQuietly(staging);
    return program;
  }

  // A folder of the same version left by an interrupted update is set aside, and put back if the switch
  // fails, so that a failure changes nothing.
  const auto destination = installation.versionsDir() / version;
  const auto aside = installation.versionsDir() / (".aside-" + randomSuffix());
  const bool hadLeftover = fs::exists(fs::symlink_status(destination, ec));
  if (hadLeftover) {
    fs::rename(destination, aside, ec);
    if (ec) {
      removeQuietly(staging);
      return fail("The update could not be installed: " + ec.message());
    }
  }
  auto restore = [&] {
    std::error_code ignored;
    if (hadLeftover) fs::rename(aside, destination, ignored);
  };

  fs::rename(staging, destination, ec);
  if (ec) {
    removeQuietly(staging);
    restore();
    return fail("The update could not be installed: " + ec.message());
  }
  // The new version is on probation from the moment "current" names it, so the note goes first. Should
  // the switch fail, the note goes again: the running version is the one that stays.
  if (auto noted = startProbation(installation, version, previous.filename().string()); !noted) {
    removeQuietly(destination);
    restore();
    return noted;
  }
  if (auto switched = switchCurrent(installation, version); !switched) {
    cancelProbation(installation);
    removeQuietly(destination);
    restore();
    return switched;
  }
  forgetRollback(installation);
  if (hadLeftover) removeQuietly(aside);
  removeOlderVersions(installation, version, previous);
  return success();
}

}  // namespace vl::update
