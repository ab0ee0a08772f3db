/*
 * Checks a game folder and turns the result into text and an exit code. parse_check_args reads the
 * command line; cmd_check opens the folder, hands the set and the native decoder to
 * package::check_package, sums the per-class counts of the report it gets back, and passes report
 * and totals to print_report. The file count and the load warnings go to `err`, the report to
 * `out`.
 */
#include "pkg/check_command.h"

#include <cstdint>

#include <fmt/format.h>

#include "package/check.h"
#include "package/load_warnings.h"
#include "pkg/export_access.h"

namespace qv7::pkg {
namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr std::string_view kVerboseFlag = "-v";

// The totals come from the caller, since its exit code rests on the same numbers. Only the last
// section, the one with every class, depends on `verbose`.
void print_report(const package::CheckReport& report, std::uint64_t leftover_total,
                  std::uint64_t error_total, bool verbose, std::ostream& out) {
  out << fmt::format("packages: {} read, {} failed\n", report.packages_read, report.failed.size());
  for (const package::PackageFailure& failure : report.failed) {
    out << fmt::format("  {}: {}\n", failure.name, failure.error);
  }
  out << fmt::format("exports:  {} total, {} decoded exactly, {} with leftover bytes, {} errors\n",
                     report.exports, report.exact, leftover_total, error_total);
  out << fmt::format("scripts:  {} structs with {} bytes of bytecode\n", report.script_structs,
                     report.script_bytes);
  out << "\nproblems by class (native layout (own class)):\n";
  for (const auto& [key, entry] : report.classes) {
    // Classes that decoded without errors or leftovers are left out here; the verbose list below
    // has them.
    if (entry.errors == 0 && entry.with_leftover == 0) continue;
    out << fmt::format("  {}: {} exports, {} errors, {} with {} leftover bytes\n      first: {}\n",
                       key, entry.exports, entry.errors, entry.with_leftover,
                       entry.leftover_bytes, entry.first.value_or(""));
  }
  out << "\nnative data not decoded yet:\n";
  for (const auto& [layout_class, undecoded] : report.undecoded_native) {
    out << fmt::format("  {}: {} exports, {} bytes\n", layout_class, undecoded.exports,
                       undecoded.bytes);
  }
  if (!verbose) return;
  out << "\nall classes:\n";
  for (const auto& [key, entry] : report.classes) {
    out << fmt::format("  {}: {} exports, {} bytes\n", key, entry.exports, entry.bytes);
  }
}

}  // namespace

// Position decides the folder, while the flag counts anywhere: {"check", "Games", "-v", "Core"}
// gives folder Games, package Core and verbose. With the command word alone the folder stays
// empty.
CheckArgs parse_check_args(std::span<const std::string> args) {
  CheckArgs parsed;
  for (const std::string& arg : args) {
    if (arg == kVerboseFlag) parsed.verbose = true;
  }
  if (args.size() > 1) parsed.folder = args[1];
  // The first argument after the folder without a leading dash is the package; later ones are
  // ignored.
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (!args[i].starts_with('-')) {
      parsed.package_name = args[i];
      break;
    }
  }
  return parsed;
}

CommandResult cmd_check(const std::string& game_folder,
                        const std::optional<std::string>& package_name, bool verbose,
                        std::ostream& out, std::ostream& err, const NativeDecoder& decode_native) {
  QV7_TRY(package::PackageSet set, with_text(package::open_game(game_folder)));
  // The whole folder's check lists every package that fails in its report;
  // one package's check names the others its classes reach on `err`.
  if (package_name) package::warn_of_load_failures(set, err);
  err << fmt::format("{} package files under {}\n", package::package_list(set).size(),
                     game_folder);
  std::optional<std::string_view> filter;
  if (package_name) filter = *package_name;
  const package::CheckReport report =
      package::check_package(set, filter, decode_native, verbose, err);
  // A named package that matched no file was not checked at all: an empty
  // report would pass for a clean one.
  if (package_name && report.packages_read == 0 && report.failed.empty()) {
    return core::Err{package::PackageError::missing_package(*package_name).text()};
  }

  // Each package that failed counts as one error, so a folder whose packages all failed, with no
  // classes to sum, still exits with 1. Leftovers are counted in exports, not bytes.
  std::uint64_t leftover_total = 0;
  std::uint64_t error_total = report.failed.size();
  for (const auto& [key, entry] : report.classes) {
    leftover_total += entry.with_leftover;
    error_total += entry.errors;
  }
  print_report(report, leftover_total, error_total, verbose, out);
  return error_total != 0 || leftover_total != 0 ? kExitProblems : kExitClean;
}

}  // namespace qv7::pkg
