#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl::devsuite::seed {

// Writes a zip archive with stored (uncompressed) entries. Stored entries keep the writer tiny and are
// read by every zip reader, including the ones the page's viewers and office programs use.
class ZipWriter {
 public:
  void addFile(const std::string& name, const std::string& bytes);
  // A folder entry: a name ending in "/" with no content.
  void addDirectory(const std::string& name);
  // The finished archive: local entries, the central directory and its end record.
  std::string finish() const;

 private:
  struct Entry {
    std::string name;
    std::string bytes;
    std::uint32_t crc = 0;
    bool directory = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace vl::devsuite::seed
