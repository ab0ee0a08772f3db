#pragma once
// The header and table reports of qv7-pkg: info, exports, imports, names.
// Each reads one package file and prints one line per entry.

#include <ostream>
#include <string>

#include "core/result.h"

namespace qv7::pkg {

// An exit code, or the display text of the error that ended the command.
using CommandResult = core::Result<int, std::string>;

CommandResult cmd_info(const std::string& path, std::ostream& out);
CommandResult cmd_exports(const std::string& path, std::ostream& out);
CommandResult cmd_imports(const std::string& path, std::ostream& out);
CommandResult cmd_names(const std::string& path, std::ostream& out);

}  // namespace qv7::pkg
