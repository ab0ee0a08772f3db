#pragma once
// What an output path leads to once its symbolic links are followed: the
// file a writer replaces, the device or FIFO it writes straight to, or
// something it cannot write. Both the checks made before a run
// (core/output_path.h) and the writer (core/output_file.h) go by it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace qv7::core {

enum class OutputKind : std::uint8_t {
  kMissing,  // nothing there yet: the writer makes a regular file
  kRegular,
  kFolder,
  kDevice,   // a character or block device
  kFifo,
  kOther,    // a socket, or whatever else no writer can replace or write to
};

struct OutputTarget {
  // The path after every symbolic link: where the writer's temporary file
  // goes (its folder) and what it is renamed over. The caller's path when
  // it is no link.
  std::filesystem::path path;
  OutputKind kind = OutputKind::kMissing;
  // For what exists: its stat.
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// Follows the links of `path` one by one, as opening it would (at most 40,
// then ELOOP). A link that leads nowhere gives the missing file it names.
// The error is the system's errno for a path that cannot be looked at.
Result<OutputTarget, int> resolve_output_target(const std::filesystem::path& path);

// What a writer of `path` writes: a regular or missing file, a device or a
// FIFO. The rest is refused with the errno a writer gives: ENOENT for an
// empty path, EISDIR for a folder (or any path ending in '/'), ENXIO for a
// socket or the like, else the lookup's own.
Result<OutputTarget, int> writable_output_target(const std::filesystem::path& path);

// The folder a new file of `target` is made in ("." for a bare name).
std::filesystem::path output_folder_of(const std::filesystem::path& target);

}  // namespace qv7::core
