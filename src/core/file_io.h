#pragma once
// Small file-system helpers with error codes instead of exceptions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/result.h"

namespace qv7::core {

// A failed file operation: the path and the operating system's error.
struct FileError {
  std::filesystem::path path;
  std::error_code code;
  // "{path}: {message}", the path as text with invalid bytes as U+FFFD.
  std::string text() const;
};

// The whole of a regular file of at most `max_bytes` bytes, the limit that
// its format sets. Anything else is refused before a byte is read: a folder
// ("Is a directory"), a device, FIFO or socket ("not a regular file", see
// core/regular_file.h) and a larger file ("File too large").
Result<std::vector<std::uint8_t>, FileError> read_file_bytes(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes);

// Replaces the file's contents all at once: the bytes go to a new temporary
// file beside it ("<name>.<8 letters>.tmp", a name no file had, so that
// neither a user's file nor another writer of the same target is ever
// touched), are flushed to disk and the temporary file is renamed over the
// target. A new file gets the mode 0666 less the umask, as any new file. A
// failure at any step removes the temporary file and leaves the old file
// exactly as it was; the error names the target.
Result<void, FileError> write_file_replacing(const std::filesystem::path& path,
                                             std::string_view contents);

struct DirEntry {
  std::filesystem::path path;
  std::string name;  // the file name as UTF-8, invalid bytes as U+FFFD
  bool is_directory = false;
};
// The entries of a folder in listing order, "." and ".." excluded, entries
// that cannot be read skipped; nothing when the folder cannot be listed.
std::optional<std::vector<DirEntry>> list_directory(const std::filesystem::path& folder);

}  // namespace qv7::core
