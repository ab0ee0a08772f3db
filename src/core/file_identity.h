#pragma once
// Whether two paths are one file, as writing one would change what reading
// the other gives: the outputs of a command among themselves, and an output
// against the game's own files (core/game_files.h).

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

namespace qv7::core {

// What makes a path the file it is: the file that exists, by its device and
// inode (whatever name or link leads to it), or, where nothing is yet, the
// path where a writer would make the file, its folders' links resolved.
using FileIdentity = std::variant<std::pair<dev_t, ino_t>, std::filesystem::path>;

// The identity of what `path` leads to once its links are followed (a link
// that leads nowhere: the missing file it names). None for a device, which
// takes any number of writes without loss, and for a path that cannot be
// looked at (the check of the path itself says why).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace qv7::core
