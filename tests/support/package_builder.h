#pragma once
// PackageBuilder: writes a package file byte for byte in the real format, for
// tests, fuzz seeds, benchmarks and sample data.
//
// Layout of a built file: the header, then every export's body in export
// order, then the name, import and export tables in `table_order`. Bodies come
// first so their offsets are known before any table is written; the header is
// patched last. Every header field and every table field can be made to lie.
//
//   PackageBuilder b;
//   ObjRef core = b.add_import("Core", "Package", "Core");
//   ObjRef tex_class = b.add_import("Core", "Class", "Texture", core);
//   ObjRef grp = b.add_export({.class_ref = b.add_import(...), .name = b.name("Grp")});
//   b.add_export({.class_ref = tex_class, .outer = grp, .name = b.name("Tex"),
//                 .body = props});
//   BuiltPackage built = b.build();  // built.bytes, built.body_offsets, ...

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fast_hash.h"
#include "support/byte_writer.h"

namespace qv7::testing {

using ObjRef = std::int32_t;

constexpr std::uint32_t kPackageTag = 0x9E2A83C1;
constexpr std::size_t kHeaderFixedBytes = 56;  // up to and including the generation count

struct NameSpec {
  std::string text{};  // UTF-8
  std::uint32_t flags = 0;
  bool utf16 = false;  // write the UTF-16 form of the string
};

struct ImportSpec {
  std::int32_t class_package = 0;  // name indices, written as compact indices
  std::int32_t class_name = 0;
  ObjRef outer = 0;
  std::int32_t name = 0;
};

struct ExportSpec {
  ObjRef class_ref = 0;
  ObjRef super_ref = 0;
  ObjRef outer = 0;
  std::int32_t name = 0;
  std::uint32_t flags = 0;
  ByteVec body{};
  // When set, writes the body instead of `body`, given the body's absolute
  // file offset (for bodies that hold file offsets, such as lazy arrays).
  std::function<ByteVec(std::uint64_t offset)> body_writer{};
  // Lies: the serial size and offset written in place of the true ones. An
  // overridden size of 0 drops the offset field, as the format does.
  std::optional<std::int32_t> serial_size{};
  std::optional<std::int32_t> serial_offset{};
};

enum class Table { Names, Imports, Exports };

// Header values written in place of the true ones.
struct HeaderLies {
  std::optional<std::uint32_t> tag{};
  std::optional<std::uint32_t> name_count{}, name_offset{};
  std::optional<std::uint32_t> export_count{}, export_offset{};
  std::optional<std::uint32_t> import_count{}, import_offset{};
  std::optional<std::uint32_t> generation_count{};
};

struct Generation {
  std::uint32_t export_count = 0;
  std::uint32_t name_count = 0;
};

// A built file and where its parts went, so tests can name exact offsets.
struct BuiltPackage {
  ByteVec bytes{};
  std::uint64_t name_offset = 0;
  std::uint64_t import_offset = 0;
  std::uint64_t export_offset = 0;
  std::vector<std::uint64_t> name_entry_offsets{};
  std::vector<std::uint64_t> import_entry_offsets{};
  std::vector<std::uint64_t> export_entry_offsets{};
  std::vector<std::uint64_t> body_offsets{};  // one per export, even when empty
  std::vector<std::uint64_t> body_sizes{};

  // The first `n` bytes (all of them when n is larger).
  ByteVec truncated(std::size_t n) const;
};

class PackageBuilder {
 public:
  PackageBuilder() = default;

  // The index of `text`, added when no name with exactly this text exists.
  std::int32_t name(std::string_view text);
  // Always appends a new entry (duplicates, flags, UTF-16 form).
  std::int32_t add_name(NameSpec def);

  // Imports and exports; the returned reference names the new entry.
  ObjRef add_import(ImportSpec def);
  ObjRef add_import(std::string_view class_package, std::string_view class_name,
                    std::string_view object_name, ObjRef outer = 0);
  ObjRef add_export(ExportSpec def);
  // Gives a later-added export's body to an existing export.
  ExportSpec& export_at(ObjRef ref);

  PackageBuilder& file_version(std::uint16_t v) { file_version_ = v; return *this; }
  PackageBuilder& licensee_version(std::uint16_t v) { licensee_version_ = v; return *this; }
  PackageBuilder& package_flags(std::uint32_t v) { package_flags_ = v; return *this; }
  PackageBuilder& guid(const std::array<std::uint8_t, 16>& v) { guid_ = v; return *this; }
  PackageBuilder& generations(std::vector<Generation> v) { generations_ = std::move(v); return *this; }
  PackageBuilder& table_order(std::array<Table, 3> order) { order_ = order; return *this; }
  HeaderLies& lies() { return lies_; }

  std::size_t name_count() const { return names_.size(); }
  std::size_t import_count() const { return imports_.size(); }
  std::size_t export_count() const { return exports_.size(); }

  BuiltPackage build() const;
  // The same with some bodies given at build time: a non-null
  // `bodies[k]` is written in place of export k+1's `body`.
  BuiltPackage build(const std::vector<const ByteVec*>& bodies) const;

 private:
  std::uint16_t file_version_ = 69;
  std::uint16_t licensee_version_ = 0;
  std::uint32_t package_flags_ = 1;
  std::array<std::uint8_t, 16> guid_{};
  std::vector<Generation> generations_{};
  std::array<Table, 3> order_ = {Table::Names, Table::Imports, Table::Exports};
  HeaderLies lies_;
  std::vector<NameSpec> names_{};
  // The first entry of each name text, so that name() stays quick in
  // packages of many thousand names.
  std::unordered_map<std::string, std::int32_t, core::FastTextHash, std::equal_to<>> name_index_{};
  std::vector<ImportSpec> imports_{};
  std::vector<ExportSpec> exports_{};
};

}  // namespace qv7::testing
