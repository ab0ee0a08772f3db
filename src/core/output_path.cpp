#include "core/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_io.h"

namespace qv7::core {
namespace {

Result<void, std::string> output_path_error(const std::filesystem::path& path, int error) {
  return Err{FileError{path, std::error_code(error, std::generic_category())}.text()};
}

// The errno of a folder that this process cannot create entries in (0 when
// it can). access() asks with the real user's rights, as a shell's test -w
// does; a superuser passes it everywhere but on a read-only file system.
int folder_refusal(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace

Result<void, std::string> check_output_file(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // An empty path opens nothing; one ending in '/' can only be a folder.
  if (text.empty()) return output_path_error(path, ENOENT);
  if (text.back() == '/') return output_path_error(path, EISDIR);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return output_path_error(path, EISDIR);
  const std::filesystem::path parent = path.parent_path();
  if (const int refusal = folder_refusal(parent.empty() ? std::filesystem::path(".") : parent)) {
    return output_path_error(path, refusal);
  }
  return {};
}

Result<void, std::string> check_output_folder(const std::filesystem::path& path) {
  if (path.empty()) return output_path_error(path, ENOENT);
  std::filesystem::path at = path;
  while (true) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (const int refusal = folder_refusal(at)) return output_path_error(path, refusal);
      return {};
    }
    // Only a missing part is made; anything else stops the making too.
    if (errno != ENOENT) return output_path_error(path, errno);
    std::filesystem::path up = at.parent_path();
    if (up.empty()) up = ".";
    if (up == at) return output_path_error(path, ENOENT);
    at = std::move(up);
  }
}

}  // namespace qv7::core
