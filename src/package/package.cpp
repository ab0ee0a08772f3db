#include "package/package.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "core/fatal.h"
#include "core/file_io.h"
#include "core/regular_file.h"
#include "package/ascii.h"

namespace qv7::package {
namespace {

// The smallest encoded size of each table entry, used to cap what we reserve
// for a count read from the file: a lying count then costs no memory.
constexpr std::uint64_t kMinNameEntryBytes = 1 + 4;
constexpr std::uint64_t kMinImportEntryBytes = 1 + 1 + 4 + 1;
constexpr std::uint64_t kMinExportEntryBytes = 1 + 1 + 4 + 1 + 4 + 1;
constexpr std::uint64_t kGenerationBytes = 8;

// The header up to the generations: tag, versions, flags, three counts and
// offsets, guid and generation count. The longest header has the most
// generations after it.
constexpr std::uint64_t kFixedHeaderBytes = 4 + 2 + 2 + 4 + 6 * 4 + 16 + 4;
constexpr std::uint64_t kMaxHeaderBytes = kFixedHeaderBytes + kMaxGenerations * kGenerationBytes;
// Every offset in a package is a 32-bit value, so no package can be larger.
constexpr std::uint64_t kMaxPackageBytes = 0xFFFFFFFF;

constexpr int kMaxOuterPackageLinks = 65;
constexpr std::size_t kMaxPathNames = 64;

template <class T>
void reserve_for(std::vector<T>& list, std::uint64_t count, const Reader& r,
                 std::uint64_t min_entry_bytes) {
  list.reserve(static_cast<std::size_t>(std::min(count, r.remaining() / min_entry_bytes)));
}

// Moving from `at` to a table's offset in a file of `file_size` bytes.
// Backwards is fine; past the end fails with Eof at `at`, needing the
// distance.
PResult<void> check_table_offset(std::uint64_t at, std::uint64_t offset, std::uint64_t file_size) {
  if (offset > file_size) return core::Err{PackageError::eof(at, offset - at)};
  return {};
}

PResult<void> seek_table(Reader& r, std::uint64_t offset) {
  QV7_TRY_VOID(check_table_offset(r.absolute_pos(), offset, r.data().size()));
  r.set_pos(static_cast<std::size_t>(offset));
  return {};
}

std::uint64_t widen_name_index(std::int32_t v) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

PResult<NameEntry> read_name_entry(Reader& r) {
  NameEntry e;
  QV7_TRY(e.name, r.read_fstring());
  QV7_TRY(e.flags, r.read_u32());
  return e;
}

PResult<ImportEntry> read_import_entry(Reader& r) {
  ImportEntry e;
  QV7_TRY(std::int32_t class_package, r.read_compact_index());
  QV7_TRY(std::int32_t class_name, r.read_compact_index());
  QV7_TRY(e.package, r.read_i32());
  QV7_TRY(std::int32_t object_name, r.read_compact_index());
  e.class_package = widen_name_index(class_package);
  e.class_name = widen_name_index(class_name);
  e.object_name = widen_name_index(object_name);
  return e;
}

PResult<ExportEntry> read_export_entry(Reader& r) {
  ExportEntry e;
  QV7_TRY(e.class_ref, r.read_compact_index());
  QV7_TRY(e.super_ref, r.read_compact_index());
  QV7_TRY(e.package, r.read_i32());
  QV7_TRY(std::int32_t object_name, r.read_compact_index());
  QV7_TRY(e.object_flags, r.read_u32());
  QV7_TRY(std::int32_t serial_size, r.read_compact_index());
  e.object_name = widen_name_index(object_name);
  e.serial_size = serial_size;
  if (serial_size != 0) {
    QV7_TRY(std::int32_t serial_offset, r.read_compact_index());
    e.serial_offset = serial_offset;
  }
  return e;
}

// Everything before the tables: the tag, the versions and flags, the tables'
// counts and offsets, the guid and the generations. Leaves the reader after
// the last generation.
PResult<void> read_header(Reader& r, Package& p) {
  // The tag is tested before any other length, so a short file with a wrong
  // tag reports the tag; a file too short for the tag fails here.
  QV7_TRY(std::uint32_t tag, r.read_u32());
  if (tag != kPackageTag) {
    return format_error(fmt::format("not a package (tag {:#010x})", tag));
  }
  QV7_TRY(p.file_version, r.read_u16());
  QV7_TRY(p.licensee_version, r.read_u16());
  QV7_TRY(p.package_flags, r.read_u32());

  QV7_TRY(p.name_count, r.read_u32());
  QV7_TRY(p.name_offset, r.read_u32());
  QV7_TRY(p.export_count, r.read_u32());
  QV7_TRY(p.export_offset, r.read_u32());
  QV7_TRY(p.import_count, r.read_u32());
  QV7_TRY(p.import_offset, r.read_u32());
  QV7_TRY(p.guid, r.read_guid());
  QV7_TRY(std::uint32_t generation_count, r.read_u32());
  if (generation_count > kMaxGenerations) {
    return format_error(fmt::format("bad generation count {}", generation_count));
  }
  reserve_for(p.generations, generation_count, r, kGenerationBytes);
  for (std::uint32_t i = 0; i < generation_count; ++i) {
    Generation g;
    QV7_TRY(g.export_count, r.read_u32());
    QV7_TRY(g.name_count, r.read_u32());
    p.generations.push_back(g);
  }
  return {};
}

// What the header alone tells about a file of `file_size` bytes whose first
// bytes are `head` (all of them for a file no longer than the longest
// header): the errors parse_package would give first, or none.
PResult<void> check_package_header(std::span<const std::uint8_t> head, std::uint64_t file_size) {
  Package header;
  Reader r(head);
  QV7_TRY_VOID(read_header(r, header));
  // The first table's offset is tested exactly as parse_package tests it;
  // so is each next one while the tables before it are empty, since only
  // then is the place its move starts from known without reading them.
  std::uint64_t at = r.absolute_pos();
  const std::pair<std::uint64_t, std::uint64_t> tables[] = {{header.name_offset, header.name_count},
                                                            {header.import_offset, header.import_count},
                                                            {header.export_offset, header.export_count}};
  for (const auto& [offset, count] : tables) {
    QV7_TRY_VOID(check_table_offset(at, offset, file_size));
    if (count != 0) break;
    at = offset;
  }
  return {};
}

PResult<void> check_name_index(std::uint64_t index, std::size_t name_count,
                               std::string_view field) {
  if (index >= name_count) {
    return format_error(fmt::format("{} name index {} out of range", field, index));
  }
  return {};
}

PResult<void> check_name_indices(const Package& p) {
  const std::size_t n = p.names.size();
  for (const ImportEntry& e : p.imports) {
    QV7_TRY_VOID(check_name_index(e.class_package, n, "import class package"));
    QV7_TRY_VOID(check_name_index(e.class_name, n, "import class"));
    QV7_TRY_VOID(check_name_index(e.object_name, n, "import"));
  }
  for (const ExportEntry& e : p.exports) {
    QV7_TRY_VOID(check_name_index(e.object_name, n, "export"));
  }
  return {};
}

bool is_valid_import(const Package& p, ObjRef ref) {
  return ref < 0 && static_cast<std::uint64_t>(-static_cast<std::int64_t>(ref)) <= p.imports.size();
}
bool is_valid_export(const Package& p, ObjRef ref) {
  return ref > 0 && static_cast<std::uint64_t>(ref) <= p.exports.size();
}
const ImportEntry& import_at(const Package& p, ObjRef ref) {
  return p.imports[static_cast<std::size_t>(-static_cast<std::int64_t>(ref) - 1)];
}
const ExportEntry& export_at(const Package& p, ObjRef ref) {
  return p.exports[static_cast<std::size_t>(ref - 1)];
}
bool is_valid_ref(const Package& p, ObjRef ref) {
  return is_valid_import(p, ref) || is_valid_export(p, ref);
}

void check_export_index(const Package& p, std::size_t export_index) {
  if (export_index >= p.exports.size()) core::fatal("export index beyond the export table");
}

}  // namespace

PResult<Package> read_package_file(const std::filesystem::path& path) {
  const auto io_error = [&](const core::FileError& e) {
    return core::Err{PackageError::io(core::utf8_lossy(path.string()), e.code.message())};
  };
  auto file = core::RegularFile::open(path);
  if (!file.ok()) return io_error(file.error());
  // The header first: a file that is no package, or whose header cannot be
  // right for its size, is refused before the rest of it is read.
  std::vector<std::uint8_t> bytes;
  if (auto head = file->read_until(bytes, kMaxHeaderBytes); !head.ok()) return io_error(head.error());
  QV7_TRY_VOID(check_package_header(bytes, file->size()));
  if (auto rest = file->read_rest(bytes, kMaxPackageBytes); !rest.ok()) return io_error(rest.error());
  return parse_package(core::utf8_lossy(path.stem().string()), path, std::move(bytes));
}

PResult<Package> parse_package(std::string name, std::filesystem::path path,
                               std::vector<std::uint8_t> data) {
  Package p;
  p.name = std::move(name);
  p.path = std::move(path);
  p.data = std::move(data);

  Reader r(p.data);
  QV7_TRY_VOID(read_header(r, p));
  QV7_TRY_VOID(seek_table(r, p.name_offset));
  reserve_for(p.names, p.name_count, r, kMinNameEntryBytes);
  for (std::uint64_t i = 0; i < p.name_count; ++i) {
    QV7_TRY(NameEntry e, read_name_entry(r));
    p.names.push_back(std::move(e));
  }

  QV7_TRY_VOID(seek_table(r, p.import_offset));
  reserve_for(p.imports, p.import_count, r, kMinImportEntryBytes);
  for (std::uint64_t i = 0; i < p.import_count; ++i) {
    QV7_TRY(ImportEntry e, read_import_entry(r));
    p.imports.push_back(e);
  }

  QV7_TRY_VOID(seek_table(r, p.export_offset));
  reserve_for(p.exports, p.export_count, r, kMinExportEntryBytes);
  const auto file_size = static_cast<std::int64_t>(p.data.size());
  for (std::uint64_t i = 0; i < p.export_count; ++i) {
    QV7_TRY(ExportEntry e, read_export_entry(r));
    // Both values came from 32-bit compact indices, so the sum cannot wrap.
    if (e.serial_size < 0 || e.serial_offset < 0 || e.serial_offset + e.serial_size > file_size) {
      return format_error(fmt::format("export {} runs past end of file", i));
    }
    p.exports.push_back(e);
  }

  QV7_TRY_VOID(check_name_indices(p));
  return p;
}

std::string_view name_text(const Package& package, std::uint64_t name_index) {
  if (name_index >= package.names.size()) return kBadName;
  return package.names[static_cast<std::size_t>(name_index)].name;
}

std::string_view object_name(const Package& package, ObjRef ref) {
  if (ref == 0) return {};
  if (ref < 0) {
    if (!is_valid_import(package, ref)) return kBadImport;
    return name_text(package, import_at(package, ref).object_name);
  }
  if (!is_valid_export(package, ref)) return kBadExport;
  return name_text(package, export_at(package, ref).object_name);
}

ObjRef outer_of(const Package& package, ObjRef ref) {
  if (is_valid_import(package, ref)) return import_at(package, ref).package;
  if (is_valid_export(package, ref)) return export_at(package, ref).package;
  return 0;
}

std::string_view outer_package_name(const Package& package, std::size_t import_index) {
  if (import_index >= package.imports.size()) return kBadImport;
  ObjRef current = import_ref(import_index);
  for (int link = 0; link < kMaxOuterPackageLinks; ++link) {
    const ObjRef outer = outer_of(package, current);
    if (outer == 0) break;
    if (!is_valid_ref(package, outer)) return object_name(package, outer);
    current = outer;
  }
  return object_name(package, current);
}

std::string_view export_class_name(const Package& package, std::size_t export_index) {
  check_export_index(package, export_index);
  const ObjRef class_ref = package.exports[export_index].class_ref;
  if (class_ref == 0) return "Class";
  return object_name(package, class_ref);
}

std::string export_class_package_name(const Package& package, std::size_t export_index) {
  check_export_index(package, export_index);
  const ObjRef class_ref = package.exports[export_index].class_ref;
  if (class_ref == 0) return "Core";
  if (class_ref > 0) return package.name;
  return std::string(outer_package_name(
      package, static_cast<std::size_t>(-static_cast<std::int64_t>(class_ref) - 1)));
}

std::string object_path(const Package& package, ObjRef ref) {
  if (ref == 0) return {};
  std::vector<std::string_view> names;  // innermost first
  ObjRef current = ref;
  for (;;) {
    names.push_back(object_name(package, current));
    if (!is_valid_ref(package, current) || names.size() >= kMaxPathNames) break;
    const ObjRef outer = outer_of(package, current);
    if (outer == 0) break;
    current = outer;
  }
  if (ref > 0) names.push_back(package.name);
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) path += '.';
    path += *it;
  }
  return path;
}

std::optional<std::size_t> find_export_by_path(const Package& package, std::string_view text) {
  return find_export_by_path(package, text, [](std::size_t) { return true; });
}

std::optional<std::size_t> find_export_by_path(const Package& package, std::string_view text,
                                               const std::function<bool(std::size_t)>& accept) {
  std::string_view path = text;
  std::optional<std::string_view> class_name;
  if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
    path = text.substr(0, at);
    class_name = text.substr(at + 1);
  }
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(path.substr(start));
      break;
    }
    parts.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }

  // Each name's text is compared with each part (and the class) once:
  // exports share the names of the table, and a crafted file can give
  // hundreds of exports and outers one name of many kilobytes. A name is
  // known by where its text lies; texts of another length differ at once.
  std::vector<std::unordered_map<const char*, bool>> known(parts.size() + 1);
  auto same_text = [&](std::string_view name, std::string_view wanted, std::size_t slot) {
    if (name.size() != wanted.size()) return false;
    const auto [it, added] = known[slot].try_emplace(name.data(), false);
    if (added) it->second = ascii_iequals(name, wanted);
    return it->second;
  };
  const std::size_t class_slot = parts.size();

  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    if (class_name && !same_text(export_class_name(package, i), *class_name, class_slot)) continue;
    ObjRef current = export_ref(i);
    bool matched = true;
    for (std::size_t k = parts.size(); k-- > 0;) {
      if (!same_text(object_name(package, current), parts[k], k)) {
        matched = false;
        break;
      }
      const ObjRef outer = outer_of(package, current);
      // The chain must end exactly where the parts do.
      if ((k > 0) != (outer != 0)) {
        matched = false;
        break;
      }
      current = outer;
    }
    if (matched && accept(i)) return i;
  }
  return std::nullopt;
}

Bytes export_bytes(const Package& package, std::size_t export_index) {
  check_export_index(package, export_index);
  const ExportEntry& e = package.exports[export_index];
  return Bytes(package.data).subspan(static_cast<std::size_t>(e.serial_offset),
                                     static_cast<std::size_t>(e.serial_size));
}

Reader export_reader(const Package& package, std::size_t export_index) {
  const Bytes bytes = export_bytes(package, export_index);
  return Reader(bytes, static_cast<std::uint64_t>(package.exports[export_index].serial_offset));
}

}  // namespace qv7::package
