#pragma once
// "dump": everything the package reader decodes of one object: its class
// chain, export entry, tagged properties, body by kind and the bytes left
// undecoded.

#include <ostream>
#include <string>

#include "pkg/table_reports.h"

namespace qv7::pkg {

// The object's report goes to `out`; `err` names the packages its class
// chain reaches that cannot be loaded.
CommandResult cmd_dump(const std::string& folder, const std::string& package_name,
                       const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace qv7::pkg
