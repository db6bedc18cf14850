#pragma once

// Start-failure rollback, the installation's side. The decision itself is made by the launcher
// (packaging/velmora-desktop-launcher), which runs before the program and so still works when a new
// version dies before its window opens. Here are the notes it reads and writes, in the installation
// root, each a few "key=value" lines:
//
//   probation        version=<v> previous=<p> failures=<n>: <v> replaced <p> and has not yet loaded its
//                    page; written before "current" is switched to <v>, deleted once <v> loaded its page
//   rollback-notice  failed=<v> restored=<p>: the launcher went back to <p>; <p> tells the user once
//   rolled-back      the same lines, kept after the notice was shown so that <v> is not offered again

#include <optional>
#include <string>

#include "installation.h"
#include "result.h"
#include "update_release.h"

namespace vl::update {

// Puts `version` on probation after `previous`; the installer calls it before switching "current".
Result<void> startProbation(const Installation& installation, const std::string& version,
                            const std::string& previous);

// Takes the note away whatever it says: the switch to the version it names did not happen.
void cancelProbation(const Installation& installation);

// The version folder `runningVersion` has loaded its page: if it was on probation, it is no longer.
void leaveProbation(const Installation& installation, const std::string& runningVersion);

// The launcher's notice of a rollback to `runningVersion`, once; afterwards it is kept as "rolled-back".
std::optional<RollbackNotice> takeRollbackNotice(const Installation& installation,
                                                 const std::string& runningVersion);

// The version that was rolled back, which the update check does not offer again.
std::optional<std::string> rolledBackVersion(const Installation& installation);

// A new version went in: the notes of an earlier rollback no longer apply.
void forgetRollback(const Installation& installation);

}  // namespace vl::update
