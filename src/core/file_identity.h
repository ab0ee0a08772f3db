#pragma once
// Whether two paths are one file, as writing one would change what reading
// the other gives: the outputs of a command among themselves, and an output
// against the game's own files (core/game_files.h). And where a file stands
// for a lookup that ignores letter case: its folder and its name folded.

#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/output_target.h"

namespace qv7::core {

// A file or folder that exists, whatever name or link leads to it.
using DeviceInode = std::pair<dev_t, ino_t>;

// What makes a path the file it is: the file that exists, by its device and
// inode, or, where nothing is yet, the path where a writer would make the
// file, its folders' links resolved.
using FileIdentity = std::variant<DeviceInode, std::filesystem::path>;

// The identity of what `path` leads to once its links are followed (a link
// that leads nowhere: the missing file it names). None for a device, which
// takes any number of writes without loss, and for a path that cannot be
// looked at (the check of the path itself says why).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);
// The same for a path whose links are followed already.
std::optional<FileIdentity> file_identity(const OutputTarget& target);

// The folder `folder` leads to, by its device and inode; none when it is
// no folder or cannot be looked at.
std::optional<DeviceInode> folder_identity(const std::filesystem::path& folder);

// A name in a folder as a lookup that ignores letter case meets it: the
// folder by its device and inode, so that every path to it is the same
// one, and the name ASCII lower-cased, as the game's lookups compare it.
struct FolderEntry {
  DeviceInode folder;
  std::string folded_name;
  auto operator<=>(const FolderEntry&) const = default;
};

// The entry `path` names in its folder ("." for a bare name), the path's
// last part taken as it is (a link there is not followed: the lookup
// meets the link's own name). None when the folder cannot be looked at.
std::optional<FolderEntry> folder_entry(const std::filesystem::path& path);

// Where a write of an output lands, looked at once for every check that
// compares it: what its links lead to, and that path's entry in its folder
// (none when the folder cannot be looked at).
struct OutputPlace {
  OutputTarget target;
  std::optional<FolderEntry> entry;
};
// None for an empty path, one that cannot be looked at, and a device,
// which is written straight through and takes the place of no file.
std::optional<OutputPlace> output_place(const std::filesystem::path& path);

}  // namespace qv7::core
