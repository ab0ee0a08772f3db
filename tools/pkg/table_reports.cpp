/*
 * Prints the header or one table of a single package file as aligned text. Each command opens the
 * file through open_package, returns its error text if that fails, and otherwise writes straight
 * to the stream and ends with kExitOk. No game folder is involved: class names and object paths
 * are worked out from the one package alone.
 */
#include "pkg/table_reports.h"

#include <fmt/format.h>

#include "package/package.h"
#include "pkg/exit_codes.h"
#include "pkg/text_pad.h"

namespace qv7::pkg {
namespace {

using package::Package;

constexpr std::size_t kClassColumn = 24;
constexpr std::size_t kPathColumn = 50;

// Turns the reader's error into display text, the error type CommandResult carries, so that
// QV7_TRY can pass it on unchanged.
core::Result<Package, std::string> open_package(const std::string& path) {
  auto p = package::read_package_file(path);
  if (!p.ok()) return core::Err{p.error().text()};
  return std::move(p).value();
}

// The counts are shown as signed, so a stored 0xffffffff prints as -1. Two generations print as
// "[(10, 20), (12, 25)]", exports before names.
std::string generations_text(const Package& p) {
  std::string text = "[";
  for (std::size_t i = 0; i < p.generations.size(); ++i) {
    if (i > 0) text += ", ";
    text += fmt::format("({}, {})", static_cast<std::int32_t>(p.generations[i].export_count),
                        static_cast<std::int32_t>(p.generations[i].name_count));
  }
  return text + "]";
}

}  // namespace

CommandResult cmd_info(const std::string& path, std::ostream& out) {
  QV7_TRY(const Package p, open_package(path));
  out << fmt::format("package     {}\n", p.name);
  out << fmt::format("version     {} (licensee {})\n", p.file_version, p.licensee_version);
  // The width of 10 includes the "0x", which leaves eight digits: 0x21 prints as 0x00000021.
  out << fmt::format("flags       {:#010x}\n", p.package_flags);
  out << fmt::format("names       {} at {:#x}\n", p.name_count, p.name_offset);
  out << fmt::format("imports     {} at {:#x}\n", p.import_count, p.import_offset);
  out << fmt::format("exports     {} at {:#x}\n", p.export_count, p.export_offset);
  out << "generations " << generations_text(p) << '\n';
  return kExitOk;
}

CommandResult cmd_exports(const std::string& path, std::ostream& out) {
  QV7_TRY(const Package p, open_package(path));
  // The printed index counts from 0, while the object references stored in a package count exports
  // from 1; export_ref makes the reference that object_path expects.
  for (std::size_t i = 0; i < p.exports.size(); ++i) {
    const package::ExportEntry& e = p.exports[i];
    out << fmt::format("{:5} {} {} flags={:#010x} size={} at={:#x}\n", i,
                       pad_right(package::export_class_name(p, i), kClassColumn),
                       pad_right(package::object_path(p, package::export_ref(i)), kPathColumn),
                       e.object_flags, static_cast<std::uint64_t>(e.serial_size),
                       static_cast<std::uint64_t>(e.serial_offset));
  }
  return kExitOk;
}

CommandResult cmd_imports(const std::string& path, std::ostream& out) {
  QV7_TRY(const Package p, open_package(path));
  for (std::size_t i = 0; i < p.imports.size(); ++i) {
    const package::ImportEntry& e = p.imports[i];
    out << fmt::format("{:5} {}.{} {}\n", i, package::name_text(p, e.class_package),
                       pad_right(package::name_text(p, e.class_name), kClassColumn),
                       package::object_path(p, package::import_ref(i)));
  }
  return kExitOk;
}

CommandResult cmd_names(const std::string& path, std::ostream& out) {
  QV7_TRY(const Package p, open_package(path));
  for (std::size_t i = 0; i < p.names.size(); ++i) {
    out << fmt::format("{:5} {:#010x} {}\n", i, p.names[i].flags, p.names[i].name);
  }
  return kExitOk;
}

}  // namespace qv7::pkg
