#pragma once

#include "errors.h"

namespace vl::devsuite {

// A refusal of the drive service is an Error with the HTTP status, the machine `code` the drive
// answers as "error", and the text the page shows as is (errors.h). These are the ones several of its
// files give.

inline Error notFound() { return fail(404, "not_found", "This item doesn't exist or was deleted."); }

inline Error folderNotFound() {
  return fail(404, "folder_not_found", "This folder doesn't exist or was deleted.");
}

inline Error uploadNotFound() {
  return fail(404, "upload_not_found",
              "This upload doesn't exist or has ended. Please upload the file again.");
}

inline Error invalidName() { return fail(400, "invalid_name", "Enter a name."); }

inline Error nameConflict(const std::string& name) {
  return fail(409, "name_taken", "An item named \"" + name + "\" already exists in this folder.");
}

}  // namespace vl::devsuite
