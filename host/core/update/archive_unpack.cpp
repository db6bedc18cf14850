/*
 * Turns a gzip-compressed tar held in memory into files on disk, with one libarchive handle
 * reading and another writing. Each entry passes the count limit, the path check and the type
 * check before its header is written; then a file's data is copied block by block and the entry is
 * finished. The byte total runs across all entries, and the first failure ends the unpack, leaving
 * earlier entries in place.
 */
#include "archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace vl::update {
namespace {

// libarchive uses one archive type for reading and writing but a separate free function for each,
// so the two owners need their own deleters.
struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

// The entry's path relative to the destination, or an error when it would leave it.
Result<std::string> safeRelativePath(const char* raw) {
  if (!raw || !*raw) return fail("The update archive holds an entry without a name");
  std::string_view path(raw);
  if (path.front() == '/') return fail("The update archive holds an absolute path: " + std::string(path));
  std::string out;
  // Rebuilds the path from its components, dropping empty ones and ".": "./app//bin/" becomes
  // "app/bin". Only a whole component of ".." is refused, so "a..b" passes.
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (part == "..") return fail("The update archive holds a path leading outside: " + std::string(raw));
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;  // "" for the archive's root folder itself
}

Result<void> copyData(archive* in, archive* out, std::uint64_t& total, std::uint64_t maxTotal) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return success();
    if (r != ARCHIVE_OK)
      return fail(std::string("The update archive is damaged: ") + archive_error_string(in));
    // Counts unpacked bytes as they come, not a size the entry claims, and does so before the
    // write, so the block that crosses the limit is not written.
    total += size;
    if (total > maxTotal) return fail("The update archive unpacks to more than the allowed size");
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
      return fail(std::string("The update could not be written: ") + archive_error_string(out));
  }
}

}  // namespace

Result<void> unpackTarGz(std::string_view data, const std::filesystem::path& into, UnpackLimits limits) {
  Reader in(archive_read_new());
  Writer out(archive_write_disk_new());
  if (!in || !out) return fail("The archive library could not be initialised");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // The checks below already refuse every entry these flags guard against; the flags keep libarchive
  // from following a link that might exist in the destination all the same. Absolute paths cannot be
  // refused by libarchive here, because every checked entry is given the absolute path of its target.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  // The reader takes its bytes straight from data without copying them, so data must stay valid
  // until the loop ends.
  if (archive_read_open_memory(in.get(), data.data(), data.size()) != ARCHIVE_OK)
    return fail(std::string("The update archive cannot be read: ") + archive_error_string(in.get()));

  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  bool any = false;
  while (true) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK)
      return fail(std::string("The update archive is damaged: ") + archive_error_string(in.get()));
    if (++entries > limits.maxEntries) return fail("The update archive holds too many entries");

    const auto relative = VL_TRY(safeRelativePath(archive_entry_pathname(entry)));
    const auto type = archive_entry_filetype(entry);
    // A hard link in a tar can report the type of a regular file, so the link fields are tested as
    // well as the type.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
        (type != AE_IFREG && type != AE_IFDIR))
      return fail("The update archive holds an entry that is neither a file nor a folder: " + relative);
    // The root folder is the destination itself, which exists already. Skipping it leaves any
    // false, so an archive holding only "./" fails as empty.
    if (relative.empty()) continue;

    const auto target = (into / relative).string();
    // The entry just read is reused as the header to write, so its path and mode are replaced
    // first: a file mode of 0444 becomes 0644, and 04777 becomes 0755.
    archive_entry_set_pathname(entry, target.c_str());
    // Files keep their execute bits but never set-id bits or group/other write access.
    archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : (archive_entry_perm(entry) & 0755) | 0600);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return fail(std::string("The update could not be written: ") + archive_error_string(out.get()));
    if (type == AE_IFREG) {
      VL_TRY(copyData(in.get(), out.get(), total, limits.maxTotalBytes));
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return fail(std::string("The update could not be written: ") + archive_error_string(out.get()));
    any = true;
  }
  // Closed here rather than left to WriterDeleter, which drops the result of archive_write_free
  // and could not report a failure.
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    return fail(std::string("The update could not be written: ") + archive_error_string(out.get()));
  if (!any) return fail("The update archive is empty");
  return success();
}

}  // namespace vl::update
