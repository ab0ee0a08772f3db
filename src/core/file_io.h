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
// core/regular_file.h) and a larger file ("File too large"). A file that
// memory cannot hold fails with "Cannot allocate memory".
Result<std::vector<std::uint8_t>, FileError> read_file_bytes(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes);

// Replaces the file's contents all at once, as core::OutputFile writes
// (core/output_file.h): a regular file is written to a temporary file in
// its folder that is flushed to disk and renamed over it, so it is whole or
// as it was, keeps its mode, and no other file is touched; a symbolic link
// is followed and stays; a device or FIFO is written straight through. A
// new file gets the mode 0666 less the umask. The error names the path.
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
