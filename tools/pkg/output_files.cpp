/*
 * Writes files into one folder; write() creates the folder itself, so callers need not call
 * create() first.
 */
#include "pkg/output_files.h"

#include <system_error>

#include "core/file_io.h"
#include "pkg/safe_file_name.h"

namespace qv7::pkg {

core::Result<void, std::string> OutputFolder::create() {
  // After one success the file system is not asked again.
  if (created_) return {};
  std::error_code ec;
  // A folder that already exists is no error.
  std::filesystem::create_directories(folder_, ec);
  if (ec) return core::Err{core::FileError{folder_, ec}.text()};
  // Set only on success, so a failed attempt is repeated by the next write.
  created_ = true;
  return {};
}

std::filesystem::path OutputFolder::file(std::string_view leaf) const { return file_in_folder(folder_, leaf); }

core::Result<void, std::string> OutputFolder::write(std::string_view leaf,
                                                    std::span<const std::uint8_t> bytes) {
  QV7_TRY_VOID(create());
  const std::filesystem::path path = file(leaf);
  auto written = core::write_file_replacing(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written.ok()) return core::Err{written.error().text()};
  return {};
}

}  // namespace qv7::pkg
