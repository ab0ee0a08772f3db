#pragma once
// Writing test inputs to disk: packages, game folders, seeds and fixtures
// all land in files the same way; and listing what a test left in a
// folder. Header-only, so that test programs which link none of the
// test-side builders can use it too.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qv7::testing {

// Writes `bytes` to `path`, creating its parent folders and replacing any
// file there. False when the folders or the file could not be written.
inline bool write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ignored;  // a folder that cannot be made shows when the file cannot be opened
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

inline bool write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return write_file_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The little-endian 32-bit number at `at` of the bytes (a WAV header's
// sizes, say); `at` + 4 is within them.
inline std::uint32_t le_u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The names of the entries directly inside `folder`.
inline std::set<std::string> file_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace qv7::testing
