#pragma once

// The generated table behind lookupEmbeddedFile: one entry per file of the page build, each file
// compressed as one Brotli stream. Fixed when the host is built.

#include <cstdint>
#include <span>
#include <string_view>

namespace vl {

struct EmbeddedEntry {
  const char* key;  // absolute path within the page build ("/index.html", "/app/…")
  std::uint64_t keyLength;
  const unsigned char* data;  // the Brotli stream
  std::uint64_t dataLength;
};

std::span<const EmbeddedEntry> embeddedPageTable();

// The entry whose key equals `path` exactly, or nullptr. Switches on a hash fixed at build time: no
// search over the table.
const EmbeddedEntry* findEmbeddedEntry(std::string_view path);

}  // namespace vl
