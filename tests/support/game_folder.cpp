/*
 * Puts files and folders below one root and returns their full paths. Both file overloads go
 * through one helper that turns a failed write into an exception, so a test stops during its
 * set-up instead of running on an incomplete game.
 */
#include "support/game_folder.h"

#include <stdexcept>

#include "support/file_bytes.h"

namespace qv7::testing {
namespace {

template <class Bytes>
void write_all(const std::filesystem::path& path, const Bytes& bytes) {
  if (!write_file_bytes(path, bytes)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::filesystem::path GameFolderBuilder::file(const std::filesystem::path& relative,
                                              const ByteVec& bytes) const {
  // The path must really be relative: joining an absolute one would discard the root.
  const std::filesystem::path full = root_ / relative;
  write_all(full, std::span<const std::uint8_t>(bytes));
  return full;
}

std::filesystem::path GameFolderBuilder::file(const std::filesystem::path& relative,
                                              std::string_view text) const {
  const std::filesystem::path full = root_ / relative;
  write_all(full, text);
  return full;
}

std::filesystem::path GameFolderBuilder::folder(const std::filesystem::path& relative) const {
  const std::filesystem::path full = root_ / relative;
  // A folder that already exists is fine; any other failure throws.
  std::filesystem::create_directories(full);
  return full;
}

std::filesystem::path GameFolderBuilder::language_marker(std::string_view text) const {
  return file(std::string(kLanguageMarkerFile), text);
}

}  // namespace qv7::testing
