/*
 * Checks a command line against a table of commands and runs the one it names. pkg_main tests the
 * word and the argument count first, and run_command relies on that when it reads arguments by
 * position. A command returns an exit code or an error text; the text goes to `err` and becomes
 * the error exit code.
 */
#include "pkg/pkg_main.h"

#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/command_rule.h"
#include "core/fatal.h"
#include "pkg/check_command.h"
#include "pkg/disasm_command.h"
#include "pkg/dump_command.h"
#include "pkg/exit_codes.h"
#include "pkg/hex_command.h"
#include "pkg/lightmap_report.h"
#include "pkg/natives_command.h"
#include "pkg/sound_export.h"
#include "pkg/table_reports.h"
#include "pkg/tails_report.h"
#include "pkg/texture_export.h"

namespace qv7::pkg {
namespace {

constexpr std::string_view kUsage =
    "usage:\n"
    "  qv7-pkg info <package file>\n"
    "  qv7-pkg exports <package file>\n"
    "  qv7-pkg imports <package file>\n"
    "  qv7-pkg names <package file>\n"
    "  qv7-pkg dump <QV7 folder> <package name> <object path>\n"
    "  qv7-pkg check <QV7 folder> [package name] [-v]\n";


// How many arguments a command takes, counting the command word itself.
using core::CommandRule;

// For dump the count is 4, so args[1] to args[3] can be read without a test. The flag is set for
// the commands that also accept arguments beyond their count. A new command needs a row here and a
// branch in run_command.
constexpr std::array<CommandRule, 13> kCommands = {{
    {"info", 2, false},
    {"exports", 2, false},
    {"imports", 2, false},
    {"names", 2, false},
    {"tails", 3, true},
    {"dump", 4, false},
    {"hex", 6, false},
    {"disasm", 4, false},
    {"natives", 2, false},
    {"check", 2, true},
    {"textures", 4, true},
    {"lightmaps", 3, false},
    {"sounds", 3, true},
}};

// The argument at `position`, when the command line has one there.
std::optional<std::string> optional_arg(std::span<const std::string> args, std::size_t position) {
  // For tails with three arguments, position 3 is past the end and gives nullopt.
  if (position < args.size()) return args[position];
  return std::nullopt;
}

CommandResult run_command(std::span<const std::string> args, std::ostream& out,
                          std::ostream& err) {
  const std::string& word = args[0];
  if (word == "info") return cmd_info(args[1], out);
  if (word == "exports") return cmd_exports(args[1], out);
  if (word == "imports") return cmd_imports(args[1], out);
  if (word == "names") return cmd_names(args[1], out);
  if (word == "tails")
    return cmd_tails(args[1], args[2], parse_tails_limit(optional_arg(args, 3)), out);
  if (word == "textures")
    return cmd_textures(args[1], args[2], args[3], optional_arg(args, 4), out, err);
  if (word == "lightmaps") return cmd_lightmaps(args[1], args[2], out, err);
  if (word == "sounds") return cmd_sounds(args[1], args[2], optional_arg(args, 3), out, err);
  if (word == "dump") return cmd_dump(args[1], args[2], args[3], out, err);
  if (word == "hex") return cmd_hex(args[1], args[2], args[3], args[4], args[5], out, err);
  if (word == "disasm") return cmd_disasm(args[1], args[2], args[3], out, err);
  if (word == "natives") return cmd_natives(args[1], out, err);
  if (word == "check") {
    const CheckArgs check = parse_check_args(args);
    return cmd_check(check.folder, check.package_name, check.verbose, out, err);
  }
  // Every word of the command table is handled above.
  core::fatal(fmt::format("qv7-pkg: no handler for the command {}", word));
}

}  // namespace

int pkg_main(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // The empty case is tested first because args[0] needs an element.
  const CommandRule* rule = args.empty() ? nullptr : core::find_command_rule(kCommands, args[0]);
  if (!rule || !core::command_count_fits(*rule, args.size())) {
    err << kUsage;
    return kExitUsage;
  }
  CommandResult result = run_command(args, out, err);
  if (!result.ok()) {
    // Flushed so that report lines already written come before the error on a shared terminal.
    out.flush();
    err << "error: " << result.error() << '\n';
    return kExitError;
  }
  return *result;
}

}  // namespace qv7::pkg
