#pragma once
// Checks of the paths a run will write when it ends, made before the run
// starts: a long run whose image or sound cannot be written fails at once
// instead of after its last tick. The checks look, they create nothing;
// the writers still report whatever goes wrong later (a full disk, a
// folder removed meanwhile).

#include <filesystem>
#include <string>

#include "core/result.h"

namespace qv7::core {

// A file the run writes through a temporary file in its folder, renamed
// over it: the folder exists and this process may create files in it, and
// the path names no folder (an existing one, or any path ending in '/').
// The error is the path and the system's reason, as FileError::text gives
// them: "nodir/x.png: No such file or directory", "out: Is a directory",
// "ro/x.png: Permission denied".
Result<void, std::string> check_output_file(const std::filesystem::path& path);

// A folder the run writes files into, made with its missing parents when
// the first file needs it: the path, or else the nearest of its parents
// that exists, is a folder this process may create entries in. The error
// names the path: "out.png: Not a directory", "ro/out: Permission denied".
Result<void, std::string> check_output_folder(const std::filesystem::path& path);

}  // namespace qv7::core
