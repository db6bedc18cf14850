#pragma once

#include <httplib.h>

#include "drive_store.h"

namespace vl::devsuite {

// Sends a file node's content: inline or as an attachment, with its media type, and one byte range when
// the request asks for one (206). The content streams from its blob file; it is never read into memory as
// a whole. Gives the refusal to send instead for a folder, a missing blob, or a range that lies beyond
// the end (416, whose Content-Range header is already set).
Result<void> sendNodeContent(const httplib::Request& req, httplib::Response& res, DriveStore& store,
                             const Node& node);

}  // namespace vl::devsuite
