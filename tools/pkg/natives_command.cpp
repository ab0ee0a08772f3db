/*
 * Goes through the folder's packages, loads the script packages one by one and prints a line for
 * each function export with the native flag. All packages add to one NativeCounts, which the
 * command writes out after the last line.
 */
#include "pkg/natives_command.h"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <variant>

#include "core/debug_fmt.h"
#include "core/text.h"
#include "package/load_warnings.h"
#include "package/object.h"
#include "pkg/exit_codes.h"
#include "pkg/game_object.h"

namespace qv7::pkg {
namespace {

namespace pk = package;

constexpr std::uint32_t kFunctionFlagNative = 0x400;
constexpr std::string_view kScriptExtension = ".u";

// The extension is compared with its dot and without regard to case, so "Core.U" counts too.
bool is_script_package(const std::filesystem::path& path) {
  return core::ascii_iequals(path.extension().string(), kScriptExtension);
}

struct NativeCounts {
  std::uint32_t total = 0;
  std::uint32_t fixed = 0;
  // A package gets an entry with its first native function, so packages without one are missing
  // from the summary.
  std::map<std::string, std::uint32_t> per_package;  // byte-wise order of names
};

void list_natives(pk::PackageSet& set, const pk::Package& p, const std::string& package_name,
                  NativeCounts& counts, std::ostream& out) {
  for (std::size_t i = 0; i < p.exports.size(); ++i) {
    if (!core::ascii_iequals(pk::export_class_name(p, i), "function")) continue;
    const pk::ClassChain chain = pk::class_of_export(set, p, i);
    auto decoded = pk::decode_export(p, i, *chain);
    // An export that fails to decode is passed over and appears in neither the lines nor the
    // counts.
    if (!decoded.ok()) continue;
    const auto* function = std::get_if<pk::object_data::Function>(&decoded->body);
    if (!function || (function->function.function_flags & kFunctionFlagNative) == 0) continue;
    const pk::FunctionData& f = function->function;
    ++counts.total;
    if (f.native_index != 0) ++counts.fixed;
    ++counts.per_package[package_name];
    out << fmt::format("{}\t{}\t{}\t{:#010x}\n", pk::object_path(p, pk::export_ref(i)),
                       f.native_index, f.operator_precedence, f.function_flags);
  }
}

}  // namespace

CommandResult cmd_natives(const std::string& folder, std::ostream& out, std::ostream& err) {
  QV7_TRY(pk::PackageSet set, open_game_folder(folder, err));
  NativeCounts counts;
  for (const std::filesystem::path& path : pk::package_list(set)) {
    if (!is_script_package(path)) continue;
    const std::string package_name = core::utf8_lossy(path.stem().string());
    const pk::PackageVisit visit(set, package_name);
    // Unlike a bad export, a package that fails to load ends the command before the summary.
    QV7_TRY(const pk::SharedPackage package, pk::load_named_package(set, package_name));
    list_natives(set, *package, package_name, counts, out);
  }
  // Flushed first so that the lines come before the summary when both streams share a terminal.
  out.flush();
  err << fmt::format("{} native functions ({} with a fixed index): {}\n", counts.total,
                     counts.fixed, core::debug_string(counts.per_package));
  return kExitOk;
}

}  // namespace qv7::pkg
