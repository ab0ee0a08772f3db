#pragma once
// File names made from names in package data. Export paths are written by
// whoever made the package: a name must never be able to reach outside the
// output folder, name a device, or be too long for the file system.

#include <filesystem>
#include <string>
#include <string_view>

namespace qv7::pkg {

// Longest name in bytes, leaving room for an extension and a temporary
// suffix within the usual 255-byte limit.
inline constexpr std::size_t kMaxFileStemBytes = 200;

// A copy of `text` fit to be one file name: ".", "/" and "\" become "_" (so
// Pkg.Group.Tex gives Pkg_Group_Tex), and so do control characters and
// : * ? " < > |. The empty text becomes "_", a device name (CON, NUL, AUX,
// PRN, COM1-9, LPT1-9 in any case) gets a "_" appended, and the result is cut
// to kMaxFileStemBytes at a character boundary.
std::string safe_file_name(std::string_view text);

// `folder` with `leaf` appended as its last component. The leaf is appended
// as text, never joined as a path, so it cannot replace the folder; a leaf
// from safe_file_name plus an extension holds no separator.
std::filesystem::path file_in_folder(const std::filesystem::path& folder, std::string_view leaf);

}  // namespace qv7::pkg
