/*
 * Reads, replaces and lists files, and reports failure through return values. Reading and writing
 * are short sequences over RegularFile and OutputFile.
 */
#include "core/file_io.h"

#include "core/output_file.h"
#include "core/regular_file.h"
#include "core/text.h"

namespace qv7::core {

std::string FileError::text() const {
  return utf8_lossy(path.string()) + ": " + code.message();
}

Result<std::vector<std::uint8_t>, FileError> read_file_bytes(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes) {
  QV7_TRY(RegularFile file, RegularFile::open(path));
  std::vector<std::uint8_t> bytes;
  QV7_TRY_VOID(file.read_rest(bytes, max_bytes));
  return bytes;
}

Result<void, FileError> write_file_replacing(const std::filesystem::path& path,
                                             std::string_view contents) {
  QV7_TRY(OutputFile file, OutputFile::open(path));
  QV7_TRY_VOID(file.write(contents));
  // The last step can fail as well, so its result is the result of the whole write.
  return file.commit();
}

std::optional<std::vector<DirEntry>> list_directory(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<DirEntry> entries;
  // A failed increment turns the iterator into the end iterator, so a listing that breaks off
  // midway returns the entries gathered so far.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::directory_entry& entry = *it;
    std::error_code type_ec;
    // Follows links: a link to a folder counts as a directory.
    const bool is_dir = entry.is_directory(type_ec);
    if (type_ec) continue;
    entries.push_back({entry.path(), utf8_lossy(entry.path().filename().string()), is_dir});
  }
  return entries;
}

}  // namespace qv7::core
