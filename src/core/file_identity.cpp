/*
 * Gives files and folders identities that can be compared. Output paths first go through
 * resolve_output_target; what exists is then known by device and inode, what is missing by its
 * canonical path.
 */
#include "core/file_identity.h"

#include <sys/stat.h>

#include <system_error>

#include "core/text.h"

namespace qv7::core {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  auto resolved = resolve_output_target(path);
  if (!resolved.ok()) return std::nullopt;
  return file_identity(resolved.value());
}

std::optional<FileIdentity> file_identity(const OutputTarget& target) {
  if (target.kind == OutputKind::kDevice) return std::nullopt;
  if (target.kind != OutputKind::kMissing) return FileIdentity{DeviceInode{target.device, target.inode}};
  std::error_code ec;
  // Where `out` is a plain folder, out/../a.txt and a.txt come out as the same path.
  std::filesystem::path where = std::filesystem::weakly_canonical(std::filesystem::absolute(target.path, ec), ec);
  if (ec) return std::nullopt;
  return FileIdentity{std::move(where)};
}

std::optional<DeviceInode> folder_identity(const std::filesystem::path& folder) {
  struct stat info {};
  // stat follows links, so a link to a folder yields the folder's own identity.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return DeviceInode{info.st_dev, info.st_ino};
}

std::optional<FolderEntry> folder_entry(const std::filesystem::path& path) {
  const std::optional<DeviceInode> folder = folder_identity(output_folder_of(path));
  if (!folder) return std::nullopt;
  return FolderEntry{*folder, ascii_lower(path.filename().native())};
}

std::optional<OutputPlace> output_place(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  auto resolved = resolve_output_target(path);
  if (!resolved.ok() || resolved.value().kind == OutputKind::kDevice) return std::nullopt;
  // Made before the next line moves the resolved target away, and from the resolved path rather
  // than the one passed in.
  std::optional<FolderEntry> entry = folder_entry(resolved.value().path);
  return OutputPlace{std::move(resolved.value()), std::move(entry)};
}

}  // namespace qv7::core
