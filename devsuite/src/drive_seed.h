#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "context.h"

namespace vl::devsuite {

// Fills the demo account's drive with folders and files of every kind the viewers handle (see
// devsuite/seed/), some starred, shared or in the Trash. Does nothing when the user already has nodes,
// so seeding twice changes nothing.
Result<void> seedDemoDrive(Context& ctx, const std::string& userId);

// The same with the build-time media taken from `mediaDir` (tests point it elsewhere).
Result<void> seedDemoDrive(Context& ctx, const std::string& userId, const std::filesystem::path& mediaDir);

// The most nodes one generated folder may hold.
inline constexpr int kMaxBulkNodes = 1000000;

// Creates a folder `name` at the top level of the user's drive holding `count` generated nodes, for tests
// and benchmarks of long listings: every tenth node a folder, the others small files of nine kinds, with
// unique names ("Folder 10", "Report 11.pdf", "photo-12.jpg", ...) and modification times a minute apart.
// They are stored in a shuffled order, so that nothing relies on the order the store keeps them in, all
// in one transaction; the files share a few stored contents through hard links, so that a hundred
// thousand of them cost hardly more disk than one. Gives the new folder's id. Refuses a name the drive
// does not allow ("invalid_name") and a `count` outside 1 to kMaxBulkNodes ("invalid_count"). Does nothing
// and gives no id when the top level already holds an item of that name, so that seeding twice changes
// nothing.
Result<std::optional<std::string>> seedBulkFolder(Context& ctx, const std::string& userId,
                                                  const std::string& name, int count);

}  // namespace vl::devsuite
