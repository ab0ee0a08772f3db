#pragma once
// Package: one package file read whole into memory, with its header and its
// name, import and export tables parsed. Immutable once built; share it with
// `std::shared_ptr<const Package>` (see `SharedPackage`).
//
// How to use it:
//   PResult<Package> p = read_package_file("Maps/Level.unr");
//   for (std::size_t i = 0; i < p->exports.size(); ++i) {
//     std::string_view cls = export_class_name(*p, i);
//     std::string path = object_path(*p, export_ref(i));
//     Reader r = export_reader(*p, i);  // offsets in errors are file offsets
//   }
//
// After a successful parse these hold, so callers need not re-check them:
// every name index of every import and every export's `object_name` is below
// `names.size()`, and every export's serialized range lies inside `data`.
// Object references (`class_ref`, `super_ref`, `package`) are NOT checked:
// the naming services below answer "<bad import>", "<bad export>" and
// "<bad name>" for references out of range instead of failing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_error.h"
#include "package/reader.h"

namespace qv7::package {

// A package-relative object reference: 0 is none, v > 0 is export v-1 and
// v < 0 is import -v-1.
using ObjRef = std::int32_t;

constexpr ObjRef export_ref(std::size_t export_index) {
  return static_cast<ObjRef>(export_index + 1);
}
constexpr ObjRef import_ref(std::size_t import_index) {
  return -static_cast<ObjRef>(import_index) - 1;
}

constexpr std::uint32_t kPackageTag = 0x9E2A83C1;
// Object flag: the serialized bytes begin with a state frame.
constexpr std::uint32_t kObjectFlagHasStateFrame = 0x02000000;
constexpr std::uint32_t kMaxGenerations = 4096;

inline constexpr std::string_view kBadName = "<bad name>";
inline constexpr std::string_view kBadImport = "<bad import>";
inline constexpr std::string_view kBadExport = "<bad export>";

struct NameEntry {
  std::string name;  // UTF-8
  std::uint32_t flags = 0;
};

struct ImportEntry {
  // Name indices, widened with their sign from the file's compact indices.
  std::uint64_t class_package = 0;
  std::uint64_t class_name = 0;
  ObjRef package = 0;  // the outer; 0 for a top-level object (a package)
  std::uint64_t object_name = 0;
};

struct ExportEntry {
  ObjRef class_ref = 0;  // 0: the object is itself a class
  ObjRef super_ref = 0;  // parent struct or class; 0 for none
  ObjRef package = 0;    // the outer; 0 for a top-level object
  std::uint64_t object_name = 0;
  std::uint32_t object_flags = 0;
  // Never negative after a successful parse; offset is 0 when size is 0.
  std::int64_t serial_size = 0;
  std::int64_t serial_offset = 0;
};

struct Generation {
  std::uint32_t export_count = 0;
  std::uint32_t name_count = 0;
};

struct Package {
  Package() = default;
  // Packages own their whole file; copying one by accident would be costly,
  // and tags and readers hold views into `data`, which a move keeps valid.
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  Package(Package&&) = default;
  Package& operator=(Package&&) = default;

  std::string name;  // the file stem as spelled on disk
  std::filesystem::path path;
  std::vector<std::uint8_t> data;

  std::uint16_t file_version = 0;
  std::uint16_t licensee_version = 0;
  std::uint32_t package_flags = 0;
  std::uint64_t name_count = 0;
  std::uint64_t name_offset = 0;
  std::uint64_t export_count = 0;
  std::uint64_t export_offset = 0;
  std::uint64_t import_count = 0;
  std::uint64_t import_offset = 0;
  std::array<std::uint8_t, 16> guid{};
  std::vector<Generation> generations;

  std::vector<NameEntry> names;
  std::vector<ImportEntry> imports;
  std::vector<ExportEntry> exports;
};

using SharedPackage = std::shared_ptr<const Package>;

// Reads the whole file and parses it. The package's `name` is the path's file
// stem (invalid UTF-8 replaced by U+FFFD). An unreadable file gives Io, and
// so do a folder, a device or FIFO and a file over 4 GiB - 1 bytes, before
// anything is read. The header is read and checked first, so a file that is
// not a package, or whose first table lies past its end, is refused after
// reading at most its header.
PResult<Package> read_package_file(const std::filesystem::path& path);

// Parses a package held in `data`, which the result takes over.
PResult<Package> parse_package(std::string name, std::filesystem::path path,
                               std::vector<std::uint8_t> data);

// Whether a name index read from the file is inside the name table.
inline bool is_name_index(const Package& package, std::int32_t index) {
  return index >= 0 && static_cast<std::uint64_t>(index) < package.names.size();
}

// The text of a name index, or "<bad name>".
std::string_view name_text(const Package& package, std::uint64_t name_index);

// The own name of any referenced object, with the fallbacks; "" for 0.
std::string_view object_name(const Package& package, ObjRef ref);

// The outer reference of an import or export; 0 for none and for references
// out of range.
ObjRef outer_of(const Package& package, ObjRef ref);

// The name of the outermost object of an import's outer chain: the package
// the import lives in. Follows at most 65 links, so loops end.
std::string_view outer_package_name(const Package& package, std::size_t import_index);

// The name of an export's class: "Class" for class reference 0.
// `export_index` must be below `exports.size()`.
std::string_view export_class_name(const Package& package, std::size_t export_index);

// The name of the package that holds an export's class: "Core" for class
// reference 0, this package's `name` for a class exported here.
// `export_index` must be below `exports.size()`.
std::string export_class_package_name(const Package& package, std::size_t export_index);

// The dotted path of any object: exports start with the package's own name
// (Pkg.Grp.Tex), imports with their outermost import (Other.Grp.Tex). "" for 0.
std::string object_path(const Package& package, ObjRef ref);

// The first export, in table order, whose outer chain matches `path`
// ("Grp.Tex", without the package's own name). A suffix "@Class" also asks for
// that class name. Names are compared ignoring ASCII case.
std::optional<std::size_t> find_export_by_path(const Package& package, std::string_view path);
// The same among the exports that `accept` (called with an export index)
// lets through.
std::optional<std::size_t> find_export_by_path(
    const Package& package, std::string_view path,
    const std::function<bool(std::size_t export_index)>& accept);

// The export's serialized bytes, a view into `data`.
// `export_index` must be below `exports.size()`.
Bytes export_bytes(const Package& package, std::size_t export_index);

// A reader over the export's bytes whose offsets are file offsets.
Reader export_reader(const Package& package, std::size_t export_index);

}  // namespace qv7::package
