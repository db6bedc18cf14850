/*
 * Collects entries in memory and serializes them in one pass. finish() writes each entry's header
 * and bytes to the output while building the matching central directory record on the side, then
 * appends the directory and the end record. Entries keep the order in which they were added, and
 * finish() changes no state, so it can be called again after more additions.
 */
#include "zip_writer.h"

#include "binary.h"

namespace vl::devsuite::seed {

namespace {

// 2026-01-05 10:00:00 in MS-DOS date and time fields, so that archives are byte-identical across runs.
constexpr std::uint32_t kDosTime = (10u << 11);
// The year counts from 1980 in the bits from 9 up, the month starts at bit 5 and the day is in the
// low bits: 46, 1 and 5.
constexpr std::uint32_t kDosDate = ((2026u - 1980u) << 9) | (1u << 5) | 5u;
constexpr std::uint32_t kUtf8NamesFlag = 1u << 11;

}  // namespace

void ZipWriter::addFile(const std::string& name, const std::string& bytes) {
  entries_.push_back({name, bytes, crc32(bytes), false});
}

void ZipWriter::addDirectory(const std::string& name) {
  std::string folder = name;
  // The empty test must come first, since back() is undefined on an empty string.
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  entries_.push_back({folder, "", 0, true});
}

std::string ZipWriter::finish() const {
  std::string out;
  std::string central;
  for (const auto& e : entries_) {
    // Taken before the header is written, because the central directory must point at the header's
    // first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto size = static_cast<std::uint32_t>(e.bytes.size());
    // Local file header.
    putLe32(out, 0x04034b50);
    putLe16(out, e.directory ? 20 : 10);
    putLe16(out, kUtf8NamesFlag);
    putLe16(out, 0);  // stored
    putLe16(out, kDosTime);
    putLe16(out, kDosDate);
    putLe32(out, e.crc);
    // The compressed and uncompressed sizes are equal because the content is stored as it is.
    putLe32(out, size);
    putLe32(out, size);
    putLe16(out, static_cast<std::uint32_t>(e.name.size()));
    putLe16(out, 0);
    out += e.name;
    out += e.bytes;
    // Central directory record.
    putLe32(central, 0x02014b50);
    putLe16(central, (3u << 8) | 20);  // made by Unix, version 2.0
    putLe16(central, e.directory ? 20 : 10);
    putLe16(central, kUtf8NamesFlag);
    putLe16(central, 0);
    putLe16(central, kDosTime);
    putLe16(central, kDosDate);
    putLe32(central, e.crc);
    putLe32(central, size);
    putLe32(central, size);
    putLe16(central, static_cast<std::uint32_t>(e.name.size()));
    putLe16(central, 0);  // extra
    putLe16(central, 0);  // comment
    putLe16(central, 0);  // disk
    putLe16(central, 0);  // internal attributes
    const std::uint32_t mode = e.directory ? 040755u : 0100644u;
    // The Unix mode goes in the upper 16 bits, and 0x10 is the MS-DOS directory attribute for
    // readers that ignore the mode.
    putLe32(central, (mode << 16) | (e.directory ? 0x10u : 0u));
    putLe32(central, offset);
    central += e.name;
  }
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  putLe32(out, 0x06054b50);
  putLe16(out, 0);
  putLe16(out, 0);
  // The count on this disk and the total count are the same in a single-part archive.
  putLe16(out, static_cast<std::uint32_t>(entries_.size()));
  putLe16(out, static_cast<std::uint32_t>(entries_.size()));
  putLe32(out, static_cast<std::uint32_t>(central.size()));
  putLe32(out, centralOffset);
  putLe16(out, 0);
  return out;
}

}  // namespace vl::devsuite::seed
