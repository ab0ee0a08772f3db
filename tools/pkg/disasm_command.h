#pragma once
// "disasm": the decoded bytecode of one script class (with its states and
// functions, and the functions of its states), or of every scripted object
// of a package, as an indented token tree.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "package/bytecode.h"
#include "package/package.h"
#include "pkg/table_reports.h"

namespace qv7::pkg {

// `class_name` is a class of the package, or "*" for every export. `err`
// names the other packages that cannot be loaded.
CommandResult cmd_disasm(const std::string& folder, const std::string& package_name,
                         const std::string& class_name, std::ostream& out, std::ostream& err);

// Appends "{offset:04x} {indent}{head} {operands}\n" for the token, then its
// argument tokens one level deeper.
void print_token_tree(const package::Package& p, const package::Token& token, std::size_t depth,
                      std::string& listing);
std::string format_operand(const package::Package& p, const package::Operand& operand);
// "name@0x1c" per label.
std::vector<std::string> format_labels(const package::Package& p,
                                       const std::vector<package::operand::Label>& labels);

}  // namespace qv7::pkg
