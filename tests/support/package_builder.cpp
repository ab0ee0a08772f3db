/*
 * Collects names, imports and exports in vectors, then lays them out as one package file in a
 * single pass. Callers add entries first and refer to them by the index or reference handed back;
 * build() writes the header, the bodies and the tables, then fills in the counts and offsets.
 * Since build() is const, one builder can be built again with other bodies.
 */
#include "support/package_builder.h"

#include <stdexcept>

namespace qv7::testing {

ByteVec BuiltPackage::truncated(std::size_t n) const {
  return ByteVec(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// Matches on text alone, so an entry added earlier with flags or in UTF-16 form is reused as it
// is; a new one gets flags 0.
std::int32_t PackageBuilder::name(std::string_view text) {
  const auto found = name_index_.find(text);
  if (found != name_index_.end()) return found->second;
  return add_name(NameSpec{std::string(text)});
}

// The text is copied into the index before def is moved from, so these two steps can't be swapped.
std::int32_t PackageBuilder::add_name(NameSpec def) {
  const auto index = static_cast<std::int32_t>(names_.size());
  name_index_.try_emplace(def.text, index);  // a duplicate keeps the first entry's index
  names_.push_back(std::move(def));
  return index;
}

// Imports count down from -1 and exports up from 1, which leaves 0 to mean no object.
ObjRef PackageBuilder::add_import(ImportSpec def) {
  imports_.push_back(def);
  return -static_cast<ObjRef>(imports_.size());
}

ObjRef PackageBuilder::add_import(std::string_view class_package, std::string_view class_name,
                                  std::string_view object_name, ObjRef outer) {
  return add_import(ImportSpec{name(class_package), name(class_name), outer, name(object_name)});
}

ObjRef PackageBuilder::add_export(ExportSpec def) {
  exports_.push_back(std::move(def));
  return static_cast<ObjRef>(exports_.size());
}

// The reference points into exports_, so a later add_export can leave it dangling.
ExportSpec& PackageBuilder::export_at(ObjRef ref) {
  if (ref <= 0 || static_cast<std::size_t>(ref) > exports_.size()) {
    throw std::out_of_range("export_at: not an export of this builder");
  }
  return exports_[static_cast<std::size_t>(ref - 1)];
}

BuiltPackage PackageBuilder::build() const { return build({}); }

BuiltPackage PackageBuilder::build(const std::vector<const ByteVec*>& bodies) const {
  BuiltPackage out;
  ByteWriter w;

  // Header with zeroed counts and offsets, patched once the tables are placed.
  w.u32(lies_.tag.value_or(kPackageTag));
  w.u16(file_version_).u16(licensee_version_).u32(package_flags_);
  // The fields before this take 4 + 2 + 2 + 4 = 12 bytes. Six words, the 16 guid bytes and the
  // generation count then end at 56, which is kHeaderFixedBytes.
  const std::size_t counts_at = w.size();
  w.zeros(24);
  w.bytes(guid_.data(), guid_.size());
  w.u32(lies_.generation_count.value_or(static_cast<std::uint32_t>(generations_.size())));
  for (const Generation& g : generations_) w.u32(g.export_count).u32(g.name_count);

  for (std::size_t k = 0; k < exports_.size(); ++k) {
    const ExportSpec& e = exports_[k];
    const std::uint64_t offset = w.size();
    ByteVec written;
    if (e.body_writer) written = e.body_writer(offset);
    // bodies may be shorter than the export list; body_writer wins over it, and e.body is the last
    // choice.
    const ByteVec* given = k < bodies.size() ? bodies[k] : nullptr;
    const ByteVec& body = e.body_writer ? written : given ? *given : e.body;
    out.body_offsets.push_back(offset);
    out.body_sizes.push_back(body.size());
    w.bytes(body);
  }

  auto write_names = [&] {
    out.name_offset = w.size();
    for (const NameSpec& n : names_) {
      out.name_entry_offsets.push_back(w.size());
      if (n.utf16) {
        w.fstring_utf16(n.text);
      } else {
        w.fstring(n.text);
      }
      w.u32(n.flags);
    }
  };
  auto write_imports = [&] {
    out.import_offset = w.size();
    for (const ImportSpec& i : imports_) {
      out.import_entry_offsets.push_back(w.size());
      w.compact(i.class_package).compact(i.class_name).i32(i.outer).compact(i.name);
    }
  };
  auto write_exports = [&] {
    out.export_offset = w.size();
    for (std::size_t k = 0; k < exports_.size(); ++k) {
      const ExportSpec& e = exports_[k];
      out.export_entry_offsets.push_back(w.size());
      w.compact(e.class_ref).compact(e.super_ref).i32(e.outer).compact(e.name).u32(e.flags);
      // An overridden size changes this field alone; the body keeps its true length. An empty body
      // also gives 0, and then a serial_offset override goes unused.
      const std::int32_t size = e.serial_size.value_or(static_cast<std::int32_t>(out.body_sizes[k]));
      w.compact(size);
      if (size != 0) {
        w.compact(e.serial_offset.value_or(static_cast<std::int32_t>(out.body_offsets[k])));
      }
    }
  };
  // order_ must name each table once: one left out would keep offset 0 beside a real count.
  for (Table t : order_) {
    switch (t) {
      case Table::Names: write_names(); break;
      case Table::Imports: write_imports(); break;
      case Table::Exports: write_exports(); break;
    }
  }

  auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
  auto offset = [](std::uint64_t n) { return static_cast<std::uint32_t>(n); };
  // The header order is names, exports, imports, whatever order_ says.
  w.patch_u32(counts_at + 0, lies_.name_count.value_or(count(names_.size())));
  w.patch_u32(counts_at + 4, lies_.name_offset.value_or(offset(out.name_offset)));
  w.patch_u32(counts_at + 8, lies_.export_count.value_or(count(exports_.size())));
  w.patch_u32(counts_at + 12, lies_.export_offset.value_or(offset(out.export_offset)));
  w.patch_u32(counts_at + 16, lies_.import_count.value_or(count(imports_.size())));
  w.patch_u32(counts_at + 20, lies_.import_offset.value_or(offset(out.import_offset)));
  out.bytes = w.take();
  return out;
}

}  // namespace qv7::testing
