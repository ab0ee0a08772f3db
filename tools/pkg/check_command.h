#pragma once
// qv7-pkg check: the package reader and the native decoders run over every
// export of a game folder (or of one package), with a report of what they
// do not yet understand; exit code 1 when any problem was found.

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "pkg/native_outcome.h"
#include "pkg/table_reports.h"

namespace qv7::pkg {

// The folder, package name and verbose flag of a "check" command line (the
// command word first).
struct CheckArgs {
  std::string folder;
  std::optional<std::string> package_name;
  bool verbose = false;
};
CheckArgs parse_check_args(std::span<const std::string> args);

CommandResult cmd_check(const std::string& game_folder,
                        const std::optional<std::string>& package_name, bool verbose,
                        std::ostream& out, std::ostream& err,
                        const NativeDecoder& decode_native = decode_native_outcome);

}  // namespace qv7::pkg
