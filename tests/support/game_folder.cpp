#include "support/game_folder.h"

#include <fstream>
#include <stdexcept>

namespace qv7::testing {
namespace {

void write_all(const std::filesystem::path& path, const char* data, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::filesystem::path GameFolderBuilder::file(const std::filesystem::path& relative,
                                              const ByteVec& bytes) const {
  const std::filesystem::path full = root_ / relative;
  write_all(full, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return full;
}

std::filesystem::path GameFolderBuilder::file(const std::filesystem::path& relative,
                                              std::string_view text) const {
  const std::filesystem::path full = root_ / relative;
  write_all(full, text.data(), text.size());
  return full;
}

std::filesystem::path GameFolderBuilder::folder(const std::filesystem::path& relative) const {
  const std::filesystem::path full = root_ / relative;
  std::filesystem::create_directories(full);
  return full;
}

std::filesystem::path GameFolderBuilder::language_marker(std::string_view text) const {
  return file(std::string(kLanguageMarkerFile), text);
}

}  // namespace qv7::testing
