#pragma once
// Checks of the paths a run will write when it ends, made before the run
// starts: a long run whose image or sound cannot be written fails at once
// instead of after its last tick. The checks look, they create nothing;
// the writers still report whatever goes wrong later (a full disk, a
// folder removed meanwhile).

#include <filesystem>
#include <span>
#include <string>

#include "core/result.h"

namespace qv7::core {

// A file the run writes as core::OutputFile does, after its symbolic links:
// a regular file, or a path where none is, is written through a temporary
// file in its folder, so the folder exists and this process may create
// files in it; a device or FIFO is written straight through, so this
// process may write to it. A folder (an existing one, or any path ending in
// '/') and anything else, a socket say, are refused. The error is the path
// and the system's reason, as FileError::text gives them:
// "nodir/x.png: No such file or directory", "out: Is a directory",
// "ro/x.png: Permission denied", "sock: No such device or address".
Result<void, std::string> check_output_file(const std::filesystem::path& path);

// A folder the run writes files into, made with its missing parents when
// the first file needs it: the path, or else the nearest of its parents
// that exists, is a folder this process may create entries in. The error
// names the path: "out.png: Not a directory", "ro/out: Permission denied".
Result<void, std::string> check_output_folder(const std::filesystem::path& path);

// One of the files a command writes, or one it must leave alone, with
// what the command calls it.
struct NamedOutput {
  std::string role;  // "the image", "QV7_AUDIO_OUT", "the game's package"
  std::filesystem::path path;
};

// The error of two of them that are one file, naming both in turn:
// "the image p.png and QV7_AUDIO_OUT p.png name one file".
std::string one_file_error(const NamedOutput& first, const NamedOutput& second);

// The error of an output that would stand beside a file the run reads under
// a name a lookup ignoring letter case takes for that file's, the output
// named first: "the image g/Maps/DEMO.unr and the game's package
// g/Maps/Demo.unr differ only in letter case, which the game ignores".
std::string letter_case_error(const NamedOutput& output, const NamedOutput& file);

// The error of an output that would make a package file of the name of
// one of the game's packages, which the game finds by that name alone
// whatever its folder and extension: "the image g/Maps/Demo.u and the
// game's package g/Maps/Demo.unr name one package".
std::string one_package_error(const NamedOutput& output, const NamedOutput& package);

// Two outputs of one command must not be one file, or the one written last
// would silently take the other's place: the same path once the links are
// followed, or the same file that exists already. A device is no such
// loss (it takes each output's writes in turn, as /dev/null does), so it
// may stand for several. The error names both:
// "the image p.png and QV7_AUDIO_OUT p.png name one file".
Result<void, std::string> check_distinct_outputs(std::span<const NamedOutput> outputs);

}  // namespace qv7::core
