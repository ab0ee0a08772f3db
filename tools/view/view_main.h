#pragma once
// qv7-view's top level: the command words, argument counts, usage text and
// exit codes. Diagnostics and errors go to `err`.

#include <ostream>
#include <span>
#include <string>

namespace qv7::view {

inline constexpr const char* kUsage =
    "usage: qv7-view shot <QV7 folder> <map> <out.png> [x,y,z,pitch,yaw]\n"
    "       qv7-view play <QV7 folder> <map> <out.png> [ticks]\n";

// `args` are the process arguments after the program name. Returns 0 on
// success, 1 after an error, 2 after a usage error.
int view_main(std::span<const std::string> args, std::ostream& err);

}  // namespace qv7::view
