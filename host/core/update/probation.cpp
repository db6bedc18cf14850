/*
 * Keeps the record of an update that still has to prove itself, and of one that was rolled back,
 * as small key=value files in the installation root. installVersion writes the probation note
 * before it switches versions, cancels it if the switch fails, and forgets older rollbacks once it
 * succeeds. A rollback notice is read by the restored version and then renamed, so that it is
 * reported once while the failed version stays known to rolledBackVersion.
 */
#include "probation.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace vl::update {
namespace fs = std::filesystem;
namespace {

constexpr const char* kProbation = "probation";
constexpr const char* kNotice = "rollback-notice";
constexpr const char* kRolledBack = "rolled-back";

using Note = std::map<std::string, std::string>;

// A missing file gives nullopt, an empty one an empty note. Lines split at the first "=", lines
// without one are skipped, and the last of repeated keys wins.
std::optional<Note> readNote(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  Note note;
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) note[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return note;
}

std::string value(const Note& note, const std::string& key) {
  auto found = note.find(key);
  return found == note.end() ? std::string() : found->second;
}

// Written beside its final name and renamed over it, so that the launcher never reads half a note.
Result<void> writeNote(const fs::path& file, const std::string& text) {
  // The temporary file shares the folder of the final one because a rename is atomic only within
  // one file system. The process id keeps two running copies apart.
  const auto temporary = fs::path(file.string() + ".tmp-" + std::to_string(::getpid()));
  {
    // The inner block closes the stream before the rename. A failed open also shows up in the
    // flush test, as the stream is then already in a failed state.
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    if (!out.flush()) return fail("The note " + file.string() + " could not be written");
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return fail("The note " + file.string() + " could not be written: " + ec.message());
  }
  return success();
}

}  // namespace

Result<void> startProbation(const Installation& installation, const std::string& version,
                            const std::string& previous) {
  return writeNote(installation.root / kProbation,
                   "version=" + version + "\nprevious=" + previous + "\nfailures=0\n");
}

void cancelProbation(const Installation& installation) {
  std::error_code ignored;
  fs::remove(installation.root / kProbation, ignored);
}

void leaveProbation(const Installation& installation, const std::string& runningVersion) {
  const auto file = installation.root / kProbation;
  auto note = readNote(file);
  // After an update the old program may still be running: if 0.1.1 runs while the note names
  // 0.1.2, the note must stay, or the new version would lose its probation.
  if (!note || value(*note, "version") != runningVersion) return;
  cancelProbation(installation);
}

std::optional<RollbackNotice> takeRollbackNotice(const Installation& installation,
                                                 const std::string& runningVersion) {
  const auto file = installation.root / kNotice;
  auto note = readNote(file);
  if (!note) return std::nullopt;
  RollbackNotice notice{value(*note, "failed"), value(*note, "restored")};
  // Only the version the launcher went back to tells the user; another one leaves the note alone.
  if (notice.restoredVersion != runningVersion || notice.failedVersion.empty()) return std::nullopt;
  std::error_code ec;
  // Renaming rather than deleting keeps the "failed" entry for rolledBackVersion, and replaces the
  // record of an earlier rollback.
  fs::rename(file, installation.root / kRolledBack, ec);
  if (ec) return std::nullopt;  // told once or not at all, never at every start
  return notice;
}

std::optional<std::string> rolledBackVersion(const Installation& installation) {
  // The notice not yet shown comes before the older record; a file without a "failed" value is
  // passed over.
  for (const char* name : {kNotice, kRolledBack}) {
    if (auto note = readNote(installation.root / name)) {
      if (auto failed = value(*note, "failed"); !failed.empty()) return failed;
    }
  }
  return std::nullopt;
}

void forgetRollback(const Installation& installation) {
  std::error_code ignored;
  // Both names must go, or rolledBackVersion would still find the failed version in the other
  // file. Removing a missing file is no error.
  for (const char* name : {kNotice, kRolledBack}) fs::remove(installation.root / name, ignored);
}

}  // namespace vl::update
