#pragma once
// "natives": every script function declared native in the folder's script
// packages (files with the extension "u"), one tab-separated line each on
// `out`, and a summary of the counts on `err`.

#include <ostream>
#include <string>

#include "pkg/table_reports.h"

namespace qv7::pkg {

CommandResult cmd_natives(const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace qv7::pkg
