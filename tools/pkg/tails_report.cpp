/*
 * Runs the native decoder over objects of one layout class in each package of a game and records
 * how many bytes it leaves unread. cmd_tails walks the packages, measure_export adds each object
 * to the shared Tails, and print_histogram writes the totals at the end. Error lines go out during
 * the walk, so they come before the histogram. A package that fails to load ends the command
 * without a histogram.
 */
#include "pkg/tails_report.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/number_parse.h"
#include "core/text.h"
#include "package/load_warnings.h"
#include "pkg/exit_codes.h"
#include "pkg/export_access.h"
#include "pkg/hex_text.h"

namespace qv7::pkg {
namespace {

constexpr std::size_t kExampleBytes = 48;

// The limit applies separately to the error lines and to the examples of each byte count. It never
// affects the counts, so a limit of 0 prints totals alone.
struct Tails {
  std::size_t limit = kDefaultTailsLimit;
  std::uint64_t errors = 0;
  // Bytes left over to one example per object, in the order met.
  std::map<std::uint64_t, std::vector<std::string>> histogram;
};

void measure_export(package::PackageSet& set, const package::Package& pkg, std::size_t index,
                    std::string_view layout_class, const NativeDecoder& decode_native, Tails& tails,
                    std::ostream& out) {
  auto decoded = decode_with_chain(set, pkg, index);
  // Exports that do not decode this far are passed over and not counted as errors; errors holds
  // native decoder failures only.
  if (!decoded.ok()) return;
  if (!core::ascii_iequals(decoded->class_name, layout_class)) return;
  if (!std::holds_alternative<package::object_data::Unparsed>(decoded->body)) return;

  package::Reader reader = native_reader(*decoded);
  // The decoder advances the reader, and where it stops is the measurement, so nothing else may
  // read from it before the position is taken below.
  const NativeOutcome outcome = decode_native(decoded->class_name, pkg, reader);
  const std::string path = package::object_path(pkg, package::export_ref(index));
  switch (outcome.kind) {
    case NativeOutcomeKind::NoDecoder:
      return;
    case NativeOutcomeKind::Failed:
      ++tails.errors;
      if (tails.errors <= tails.limit) {
        out << fmt::format("error {}:{}: {}\n", pkg.name, path, outcome.error);
      }
      return;
    case NativeOutcomeKind::Decoded:
      break;
  }
  const std::uint64_t serial_offset = static_cast<std::uint64_t>(pkg.exports[index].serial_offset);
  // Relative to the start of the export's stored data: stopping at 0x1230 in an export stored at
  // 0x1200 gives 0x30.
  const std::uint64_t offset = reader.absolute_pos() - serial_offset;
  const package::Bytes rest = reader.data().subspan(reader.pos());
  const package::Bytes shown = rest.first(std::min(rest.size(), kExampleBytes));
  // Objects read to their end land under key 0. One text is kept per object, even beyond the
  // limit, because the list's size is the export count printed later.
  tails.histogram[rest.size()].push_back(
      fmt::format("{}:{} @{:#x}: {}", pkg.name, path, offset, hex_bytes(shown)));
}

void print_histogram(const Tails& tails, std::ostream& out) {
  for (const auto& [left, examples] : tails.histogram) {
    out << fmt::format("{} bytes left: {} exports\n", left, examples.size());
    const std::size_t shown = std::min(examples.size(), tails.limit);
    for (std::size_t i = 0; i < shown; ++i) out << "  " << examples[i] << '\n';
  }
  out << fmt::format("{} errors\n", tails.errors);
}

}  // namespace

std::size_t parse_tails_limit(const std::optional<std::string>& text) {
  if (!text) return kDefaultTailsLimit;
  const std::optional<std::uint64_t> value = core::parse_u64(*text);
  // Matters where size_t is narrower than 64 bits: the cast would otherwise cut a large number
  // down to an unrelated small limit.
  if (!value || *value > SIZE_MAX) return kDefaultTailsLimit;
  return static_cast<std::size_t>(*value);
}

CommandResult cmd_tails(const std::string& game_folder, std::string_view layout_class,
                        std::size_t limit, std::ostream& out, const NativeDecoder& decode_native) {
  // The walk reads every package of the folder and ends with the first that
  // fails, so the set needs no sink for what references reach.
  QV7_TRY(package::PackageSet set, with_text(package::open_game(game_folder)));
  Tails tails;
  tails.limit = limit;
  for (const std::filesystem::path& file : package::package_list(set)) {
    const std::string name = core::utf8_lossy(file.stem().string());
    const package::PackageVisit visit(set, name);
    QV7_TRY(const package::SharedPackage pkg, package::load_named_package(set, name));
    for (std::size_t i = 0; i < pkg->exports.size(); ++i) {
      measure_export(set, *pkg, i, layout_class, decode_native, tails, out);
    }
  }
  print_histogram(tails, out);
  return kExitOk;
}

}  // namespace qv7::pkg
