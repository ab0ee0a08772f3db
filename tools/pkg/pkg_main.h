#pragma once
// qv7-pkg's top level: the command table, argument rules, usage text and exit
// codes. Reports go to `out`, the usage text and error lines to `err`.

#include <ostream>
#include <span>
#include <string>

namespace qv7::pkg {

// `args` are the process arguments after the program name. Returns the exit
// code: the command's own on success, 1 after an error, 2 after a usage error.
int pkg_main(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace qv7::pkg
