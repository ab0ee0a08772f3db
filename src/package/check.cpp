/*
 * Decodes every export of the chosen packages and sorts the outcomes into the counters of one
 * report. check_package loads each package and hands its exports to check_export, which files the
 * result under a class key. Bodies left unparsed go on to check_native, where the caller's decoder
 * is run and measured. Problems are recorded rather than returned, so the walk continues after
 * them.
 */
#include "package/check.h"

#include <variant>

#include <fmt/format.h>

#include "core/text.h"
#include "package/object.h"

namespace qv7::package {
namespace {

// The bodies that carry a StructData, and so compiled script.
const StructData* script_structure(const ObjectData& body) {
  // The pointer leads into `body` itself and is valid only as long as that object lives.
  if (const auto* c = std::get_if<object_data::Class>(&body)) return &c->structure;
  if (const auto* s = std::get_if<object_data::State>(&body)) return &s->structure;
  if (const auto* f = std::get_if<object_data::Function>(&body)) return &f->structure;
  if (const auto* s = std::get_if<object_data::Struct>(&body)) return &s->structure;
  return nullptr;
}

// Built only when a message is about to be stored.
std::string location(const Package& package, std::size_t index) {
  return fmt::format("{}:{} [{}]", package.name, object_path(package, export_ref(index)), index);
}

void count_leftover(ClassCheck& entry, std::uint64_t left) {
  ++entry.with_leftover;
  entry.leftover_bytes += left;
}

void check_native(CheckReport& report, ClassCheck& entry, const Package& package,
                  std::size_t index, const DecodedExport& decoded,
                  const NativeDecoder& decode_native) {
  // Starting from `rest_offset` keeps the reader's absolute positions in step with the file, which
  // the leftover message below depends on.
  Reader reader(decoded.rest, decoded.rest_offset);
  const NativeOutcome outcome = decode_native(decoded.class_name, package, reader);
  switch (outcome.kind) {
    case NativeOutcomeKind::NoDecoder: {
      // An export without a decoder is neither exact nor an error. It is tallied by layout class
      // alone, with all its remaining bytes.
      UndecodedNative& undecoded = report.undecoded_native[decoded.class_name];
      ++undecoded.exports;
      undecoded.bytes += decoded.rest.size();
      return;
    }
    case NativeOutcomeKind::Failed:
      ++entry.errors;
      if (!entry.first) {
        entry.first = fmt::format("{}: {}", location(package, index), outcome.error);
      }
      return;
    case NativeOutcomeKind::Decoded:
      break;
  }
  // The decoder got the reader by reference, so its position now shows how much was consumed.
  const std::uint64_t left = decoded.rest.size() - reader.pos();
  if (left == 0) {
    ++report.exact;
    return;
  }
  count_leftover(entry, left);
  if (!entry.first) {
    const auto serial_offset = static_cast<std::uint64_t>(package.exports[index].serial_offset);
    // Subtracting the export's start turns a file position into one within the export: a reader
    // stopped at 0x1040 in an export starting at 0x1000 reports 0x40.
    entry.first = fmt::format("{}: {} native bytes left at export offset {:#x}",
                              location(package, index), left,
                              reader.absolute_pos() - serial_offset);
  }
}

void check_export(CheckReport& report, PackageSet& set, const Package& package, std::size_t index,
                  const NativeDecoder& decode_native) {
  ++report.exports;
  const ClassChain chain = class_of_export(set, package, index);
  // The chain starts with the export's own class. When it is empty the name stays blank, and the
  // key ends in "()".
  const std::string own_class = chain->empty() ? std::string() : chain->front();
  PResult<DecodedExport> decoded = decode_export(package, index, *chain);

  // Layout A used by own class B gives "A (B)". If some exports of B fail to decode, they are
  // counted apart under "? (B)".
  const std::string key = decoded.ok() ? fmt::format("{} ({})", decoded->class_name, own_class)
                                       : fmt::format("? ({})", own_class);
  ClassCheck& entry = report.classes[key];
  ++entry.exports;
  // A negative size from a malformed table adds nothing rather than wrapping.
  const std::int64_t serial_size = package.exports[index].serial_size;
  entry.bytes += serial_size > 0 ? static_cast<std::uint64_t>(serial_size) : 0;

  if (!decoded.ok()) {
    ++entry.errors;
    if (!entry.first) {
      entry.first = fmt::format("{}: {}", location(package, index), decoded.error().text());
    }
    return;
  }
  // Counted before leftovers are looked at, so script totals include structures whose export was
  // not read to its end.
  if (const StructData* structure = script_structure(decoded->body)) {
    ++report.script_structs;
    report.script_bytes += structure->script_size;
  }
  if (std::holds_alternative<object_data::Unparsed>(decoded->body)) {
    check_native(report, entry, package, index, *decoded, decode_native);
    return;
  }
  if (decoded->rest.empty()) {
    ++report.exact;
    return;
  }
  count_leftover(entry, decoded->rest.size());
  if (!entry.first) {
    entry.first = fmt::format("{}: {} bytes left", location(package, index), decoded->rest.size());
  }
}

}  // namespace

CheckReport check_package(PackageSet& set, std::optional<std::string_view> filter,
                          const NativeDecoder& decode_native, bool verbose,
                          std::ostream& progress) {
  CheckReport report;
  for (const std::filesystem::path& file : package_list(set)) {
    const std::string name = core::utf8_lossy(file.stem().string());
    if (filter && !core::ascii_iequals(name, *filter)) continue;
    if (verbose) progress << "  " << name << '\n';
    // Made before the load and declared first, so it is destroyed last, after the local holds on
    // the package are gone.
    const PackageVisit visit(set, name);
    // The report lists the package's failure.
    PResult<SharedPackage> loaded = package_set_load(set, name, LoadFailureReport::caller);
    if (!loaded.ok()) {
      // A package that fails to load is listed here and not included in `packages_read`.
      report.failed.push_back({name, loaded.error().text()});
      continue;
    }
    ++report.packages_read;
    {
      const SharedPackage package = std::move(loaded).value();
      for (std::size_t i = 0; i < package->exports.size(); ++i) {
        check_export(report, set, *package, i, decode_native);
      }
    }
  }
  return report;
}

}  // namespace qv7::package
