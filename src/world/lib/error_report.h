#pragma once
// The table of a level's script errors (World::error_log), by kind, as
// every program that runs a level prints it.
//
//   17 script errors, 2 kinds:
//        16 Timer: runaway loop in HostileTimed.Timer
//         1 PostRender: runaway loop in DemoHUD.PostRender

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace qv7::world {

// What an error-log line counts under: the text after its first space (so
// lines that differ only in their first word, the erring object, share
// it); a line without a space is its own kind.
std::string_view error_kind(std::string_view line);

// "{} script errors, {} kinds:" with the lines' count and their kinds'
// count, then a row "  {:5} {}" of count and kind for each of the 25 most
// frequent kinds, most first (ties in the kinds' byte order).
void report_script_errors(std::span<const std::string> error_lines, std::ostream& out);

struct World;

// The table of the World's error log, when the log holds any line: what the
// viewer prints of a level it leaves or ends (a good level prints nothing).
void report_level_script_errors(const World& world, std::ostream& out);

}  // namespace qv7::world
