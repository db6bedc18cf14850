#pragma once

#include <httplib.h>

#include "drive_store.h"

namespace vl::devsuite {

// Sends a file node's content: inline or as an attachment, with its media type, and one byte range when
// the request asks for one (206, or 416 when the range lies beyond the end). The content streams from
// its blob file; it is never read into memory as a whole.
void sendNodeContent(const httplib::Request& req, httplib::Response& res, DriveStore& store,
                     const Node& node);

}  // namespace vl::devsuite
