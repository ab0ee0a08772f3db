#pragma once
// qv7-pkg textures: the top mip of every texture of one package written as an
// RGBA PNG image into a folder, optionally only those whose path holds a text.

#include <optional>
#include <ostream>
#include <string>

#include "pkg/table_reports.h"

namespace qv7::pkg {

// The report line goes to `out`; the "skip" lines of textures that cannot be
// turned into pixels go to `err`.
CommandResult cmd_textures(const std::string& game_folder, const std::string& package_name,
                           const std::string& out_folder, const std::optional<std::string>& filter,
                           std::ostream& out, std::ostream& err);

}  // namespace qv7::pkg
