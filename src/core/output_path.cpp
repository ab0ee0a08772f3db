/*
 * Tests output paths for access before anything is written, and words the errors for outputs that
 * clash. A file path is resolved through its links, then either the device or FIFO itself or the
 * target's folder is tested; a folder path is walked upwards to the nearest part that exists. Both
 * report an errno through one helper, with the path as the caller gave it, not the resolved one.
 */
#include "core/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/file_identity.h"
#include "core/file_io.h"
#include "core/output_target.h"
#include "core/text.h"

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

std::string one_file_error(const NamedOutput& first, const NamedOutput& second) {
  return fmt::format("{} {} and {} {} name one file", first.role, utf8_lossy(first.path.string()), second.role,
                     utf8_lossy(second.path.string()));
}

std::string letter_case_error(const NamedOutput& output, const NamedOutput& file) {
  return fmt::format("{} {} and {} {} differ only in letter case, which the game ignores", output.role,
                     utf8_lossy(output.path.string()), file.role, utf8_lossy(file.path.string()));
}

std::string one_package_error(const NamedOutput& output, const NamedOutput& package) {
  return fmt::format("{} {} and {} {} name one package", output.role, utf8_lossy(output.path.string()), package.role,
                     utf8_lossy(package.path.string()));
}

Result<void, std::string> check_distinct_outputs(std::span<const NamedOutput> outputs) {
  std::vector<std::optional<FileIdentity>> identities;
  identities.reserve(outputs.size());
  for (const NamedOutput& output : outputs) identities.push_back(file_identity(output.path));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // Meets each pair once and names the earlier output first: three outputs are compared as
    // (1,0), (2,0), (2,1). An output without an identity clashes with none.
    for (std::size_t j = 0; j < i; ++j) {
      if (!identities[i] || !identities[j] || *identities[i] != *identities[j]) continue;
      return Err{one_file_error(outputs[j], outputs[i])};
    }
  }
  return {};
}

Result<void, std::string> check_output_file(const std::filesystem::path& path) {
  auto writable = writable_output_target(path);
  if (!writable.ok()) return output_path_error(path, writable.error());
  const OutputTarget& target = writable.value();
  if (target.kind == OutputKind::kDevice || target.kind == OutputKind::kFifo) {
    // Written straight through: only the device's own rights count.
    if (::access(target.path.c_str(), W_OK) != 0) return output_path_error(path, errno);
    return {};
  }
  // The folder is the one the links lead to, since the new file is made there: for a link p.png to
  // /data/q.png, /data must allow new entries.
  if (const int refusal = folder_refusal(output_folder_of(target.path))) return output_path_error(path, refusal);
  return {};
}

Result<void, std::string> check_output_folder(const std::filesystem::path& path) {
  // Without this test the walk below would go from the empty path to "." and judge the current
  // folder instead.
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
    // With only ro present, "ro/a/b" is tried as ro/a/b, ro/a, then ro. A bare name has an empty
    // parent, which stands for the current folder.
    std::filesystem::path up = at.parent_path();
    if (up.empty()) up = ".";
    // The root is its own parent, so without this stop the walk could repeat forever.
    if (up == at) return output_path_error(path, ENOENT);
    at = std::move(up);
  }
}

}  // namespace qv7::core
