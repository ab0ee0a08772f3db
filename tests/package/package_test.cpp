#include "package/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/file_bytes.h"
#include "support/package_builder.h"
#include "support/sample_packages.h"

namespace qv7::package {
namespace {

using testing::BuiltPackage;
using testing::ByteVec;
using testing::PackageBuilder;

PResult<Package> parse(const ByteVec& bytes, std::string name = "Pkg") {
  return parse_package(std::move(name), "Pkg.u", bytes);
}

std::string error_text(const PResult<Package>& p) {
  return p.ok() ? std::string("ok") : p.error().text();
}

std::filesystem::path package_file_dir() {
  return std::filesystem::path(QV7_BINARY_DIR) / "tmp" / "package_file";
}

// The bytes read back through a file, which checks the header before it
// reads the rest.
PResult<Package> read_as_file(const ByteVec& bytes) {
  const std::filesystem::path path = package_file_dir() / "Pkg.u";
  testing::write_file_bytes(path, bytes);
  return read_package_file(path);
}

// A package with one name and one import, every table placed by the builder.
PackageBuilder one_import_builder() {
  PackageBuilder b;
  b.add_import("Core", "Package", "Core");
  return b;
}

TEST(PackageHeader, ShortAndForeignFiles) {
  const std::uint8_t tag[] = {0xC1, 0x83, 0x2A, 0x9E};
  auto with_tag = [&](std::size_t total) {
    ByteVec v(total, 0);
    std::copy(tag, tag + std::min<std::size_t>(4, total), v.begin());
    return v;
  };
  struct Case {
    ByteVec bytes;
    PackageError error;
  };
  const Case cases[] = {
      {{}, PackageError::eof(0, 4)},
      {{0xC1, 0x83, 0x2A}, PackageError::eof(0, 4)},
      {with_tag(4), PackageError::eof(4, 2)},
      {with_tag(5), PackageError::eof(4, 2)},
      {with_tag(6), PackageError::eof(6, 2)},
      {with_tag(7), PackageError::eof(6, 2)},
      {with_tag(8), PackageError::eof(8, 4)},
      {with_tag(11), PackageError::eof(8, 4)},
      {with_tag(12), PackageError::eof(12, 4)},
      {with_tag(51), PackageError::eof(36, 16)},
      {with_tag(55), PackageError::eof(52, 4)},
      // The tag is tested before any other length.
      {{0x01, 0x02, 0x03, 0x04, 0x05}, PackageError::format("not a package (tag 0x04030201)")},
      {ByteVec(64, 0), PackageError::format("not a package (tag 0x00000000)")},
  };
  for (const Case& c : cases) {
    auto p = parse(c.bytes);
    ASSERT_FALSE(p.ok()) << c.bytes.size();
    EXPECT_EQ(p.error(), c.error) << c.bytes.size() << ": " << p.error().text();
  }
}

TEST(PackageHeader, GenerationCountLimit) {
  PackageBuilder b = one_import_builder();
  b.generations(std::vector<testing::Generation>(4096, {1, 2}));
  auto ok = parse(b.build().bytes);
  ASSERT_TRUE(ok.ok()) << error_text(ok);
  EXPECT_EQ(ok->generations.size(), 4096u);

  b.lies().generation_count = 4097;
  EXPECT_EQ(error_text(parse(b.build().bytes)), "bad generation count 4097");
  b.lies().generation_count = 0xFFFFFFFF;
  EXPECT_EQ(error_text(parse(b.build().bytes)), "bad generation count 4294967295");
  // More generations claimed than the file holds: the reads run on into the
  // tables and fail at the last whole u32 before the end.
  b.generations({{1, 2}});
  b.lies().generation_count = 4096;
  const std::size_t size = b.build().bytes.size();
  EXPECT_EQ(parse(b.build().bytes).error(), PackageError::eof(56 + (size - 56) / 4 * 4, 4));
}

TEST(PackageHeader, FieldsOfTheSamplePackage) {
  const BuiltPackage built = testing::sample_package();
  auto p = parse(built.bytes, "Sample");
  ASSERT_TRUE(p.ok()) << error_text(p);
  EXPECT_EQ(p->name, "Sample");
  EXPECT_EQ(p->file_version, 127);
  EXPECT_EQ(p->licensee_version, 29);
  EXPECT_EQ(p->package_flags, 0x00040001u);
  EXPECT_EQ(p->guid[0], 0x10);
  EXPECT_EQ(p->guid[15], 0xEF);
  ASSERT_EQ(p->generations.size(), 2u);
  EXPECT_EQ(p->generations[1].export_count, 5u);
  EXPECT_EQ(p->generations[1].name_count, 20u);
  EXPECT_EQ(p->name_count, p->names.size());
  EXPECT_EQ(p->name_offset, built.name_offset);
  EXPECT_EQ(p->import_offset, built.import_offset);
  EXPECT_EQ(p->export_offset, built.export_offset);
  EXPECT_EQ(p->names[0].name, "None");
  EXPECT_EQ(p->names[0].flags, 0x00070010u);
  EXPECT_EQ(p->names.back().name, "Caf\xC3\xA9");  // stored as UTF-16
  ASSERT_EQ(p->imports.size(), 6u);
  EXPECT_EQ(name_text(*p, p->imports[2].class_name), "Class");
  EXPECT_EQ(p->imports[2].package, import_ref(1));
  ASSERT_EQ(p->exports.size(), 5u);
  for (std::size_t i = 0; i < p->exports.size(); ++i) {
    EXPECT_EQ(static_cast<std::uint64_t>(p->exports[i].serial_size), built.body_sizes[i]);
    EXPECT_EQ(export_bytes(*p, i).size(), built.body_sizes[i]);
    Reader r = export_reader(*p, i);
    EXPECT_EQ(r.absolute_pos(), p->exports[i].serial_size ? built.body_offsets[i] : 0u);
  }
  // The last export has no body: no offset in the file, an empty range.
  EXPECT_EQ(p->exports[4].serial_size, 0);
  EXPECT_EQ(p->exports[4].serial_offset, 0);
}

TEST(PackageTables, OffsetsAndCounts) {
  PackageBuilder b = one_import_builder();
  const BuiltPackage built = b.build();
  const std::uint64_t size = built.bytes.size();

  // Any table order parses: moving backwards is allowed.
  PackageBuilder reordered = b;
  reordered.table_order({testing::Table::Exports, testing::Table::Imports, testing::Table::Names});
  EXPECT_EQ(error_text(parse(reordered.build().bytes)), "ok");

  // Seeking past the end fails at the current position (just after the
  // previous table; 56 after a header without generations), needing the
  // distance. Names are followed by imports, imports by the export table.
  const std::uint64_t names_end = built.import_offset;
  const std::uint64_t imports_end = built.export_offset;
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  struct Case {
    const char* what;
    std::function<void(testing::HeaderLies&)> lie;
    PackageError error;
  };
  const Case cases[] = {
      {"name offset past the end", [&](auto& l) { l.name_offset = u32(size + 10); },
       PackageError::eof(56, size + 10 - 56)},
      {"name offset at the end", [&](auto& l) { l.name_offset = u32(size); },
       PackageError::eof(size, 1)},
      {"no names, import offset past the end",
       [&](auto& l) {
         l.name_count = 0;
         l.import_offset = u32(size + 1);
       },
       PackageError::eof(built.name_offset, size + 1 - built.name_offset)},
      {"import offset past the end", [&](auto& l) { l.import_offset = u32(size + 1); },
       PackageError::eof(names_end, size + 1 - names_end)},
      {"export offset far past the end", [&](auto& l) { l.export_offset = 0xFFFFFFFF; },
       PackageError::eof(imports_end, 0xFFFFFFFFull - imports_end)},
      {"one import more than the table holds", [&](auto& l) { l.import_count = 2; },
       PackageError::eof(imports_end, 1)},
  };
  for (const Case& c : cases) {
    PackageBuilder lying = b;
    c.lie(lying.lies());
    const ByteVec bytes = lying.build().bytes;
    auto p = parse(bytes);
    ASSERT_FALSE(p.ok()) << c.what;
    EXPECT_EQ(p.error(), c.error) << c.what << ": " << p.error().text();
    // Checked from the header alone or after reading the rest, a file
    // fails the same way.
    auto read = read_as_file(bytes);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what << ": " << read.error().text();
  }
}

TEST(PackageTables, HugeCountsDoNotAllocate) {
  // Counts of two billion entries over a tiny file must fail by Eof quickly,
  // without reserving memory for the claimed entries.
  for (int which = 0; which < 3; ++which) {
    PackageBuilder b = one_import_builder();
    b.table_order({testing::Table::Exports, testing::Table::Imports, testing::Table::Names});
    if (which == 0) b.lies().name_count = 0x7FFFFFFF;
    if (which == 1) b.lies().import_count = 0xFFFFFFFF;
    if (which == 2) b.lies().export_count = 0xFFFFFFFF;
    auto p = parse(b.build().bytes);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(std::holds_alternative<PackageError::Eof>(p.error().kind)) << p.error().text();
  }
}

TEST(PackageTables, SerialRanges) {
  PackageBuilder b;
  b.name("Obj");
  b.add_export({.name = 0, .body = ByteVec(8, 0xAA)});
  b.add_export({.name = 0});  // size 0: no offset field
  b.add_export({.name = 0, .body = ByteVec(3, 0xBB)});
  const BuiltPackage built = b.build();
  auto ok = parse(built.bytes);
  ASSERT_TRUE(ok.ok()) << error_text(ok);
  EXPECT_EQ(export_bytes(*ok, 1).size(), 0u);
  EXPECT_EQ(export_bytes(*ok, 2)[0], 0xBB);
  // The empty export's entry is one byte shorter than its neighbours'.
  EXPECT_EQ(built.export_entry_offsets[2] - built.export_entry_offsets[1],
            built.export_entry_offsets[1] - built.export_entry_offsets[0] - 1);

  // Offsets are given relative to the end of the lying file itself, which
  // the lie's own compact widths may change: rebuild until the size settles.
  struct Case {
    std::size_t which;
    std::int32_t size;
    std::int32_t offset;
    bool from_end;
    std::string text;
  };
  const Case cases[] = {
      {0, 8, -8, true, "ok"},  // ends exactly at the end of the file
      {0, 8, -7, true, "export 0 runs past end of file"},
      {2, 4, -3, true, "export 2 runs past end of file"},
      {1, 1, 0, true, "export 1 runs past end of file"},
      {0, -1, 60, false, "export 0 runs past end of file"},
      {0, 8, -8, false, "export 0 runs past end of file"},
      {0, 0x7FFFFFFF, 0x7FFFFFFF, false, "export 0 runs past end of file"},
  };
  for (const Case& c : cases) {
    PackageBuilder lying = b;
    testing::ExportSpec& e = lying.export_at(testing::ObjRef(c.which + 1));
    e.serial_size = c.size;
    std::size_t size = built.bytes.size();
    ByteVec bytes;
    for (int round = 0; round < 4; ++round) {
      e.serial_offset = c.from_end ? static_cast<std::int32_t>(size) + c.offset : c.offset;
      bytes = lying.build().bytes;
      if (bytes.size() == size) break;
      size = bytes.size();
    }
    EXPECT_EQ(error_text(parse(bytes)), c.text) << c.which << " " << c.size;
  }
}

TEST(PackageTables, NameIndexChecks) {
  struct Case {
    testing::ImportSpec import;
    std::int32_t export_name;
    std::string text;
  };
  // Names: 0 None, 1 Core, 2 Package: three names.
  const Case cases[] = {
      {{1, 2, 0, 1}, 0, "ok"},
      {{1, 2, 0, 3}, 0, "import name index 3 out of range"},
      {{3, 3, 0, 3}, 0, "import class package name index 3 out of range"},
      {{1, 7, 0, 3}, 0, "import class name index 7 out of range"},
      {{-1, 2, 0, 1}, 0, "import class package name index 18446744073709551615 out of range"},
      {{1, 2, 0, 1}, 3, "export name index 3 out of range"},
      {{1, 2, 0, -2}, 3, "import name index 18446744073709551614 out of range"},
  };
  for (const Case& c : cases) {
    PackageBuilder b;
    b.name("None");
    b.name("Core");
    b.name("Package");
    b.add_import(c.import);
    b.add_export({.name = c.export_name});
    EXPECT_EQ(error_text(parse(b.build().bytes)), c.text);
  }
  // A serial range error of a later export comes before any name check.
  PackageBuilder b;
  b.name("None");
  b.add_export({.name = 9});
  b.add_export({.name = 0, .serial_size = 5, .serial_offset = 0x7FFFFF});
  EXPECT_EQ(error_text(parse(b.build().bytes)), "export 1 runs past end of file");
}

// A package for the naming services: Pkg.Grp.Tex (Texture), Pkg.Tex (Palette),
// a class export, and imports Other.Grp.Tex with outer Other.
struct NamingFixture {
  PackageBuilder b;
  ObjRef grp, tex_in_grp, tex_top, cls, import_other, import_grp, import_tex;
  NamingFixture() {
    b.name("None");
    import_other = b.add_import("Core", "Package", "Other");
    import_grp = b.add_import("Core", "Package", "Grp", import_other);
    const ObjRef texture_class = b.add_import("Engine", "Class", "Texture", import_other);
    const ObjRef palette_class = b.add_import("Engine", "Class", "Palette", import_other);
    import_tex = b.add_import("Engine", "Texture", "Tex", import_grp);
    grp = b.add_export({.class_ref = -1, .name = b.name("Grp")});
    tex_in_grp = b.add_export({.class_ref = texture_class, .outer = grp, .name = b.name("Tex")});
    tex_top = b.add_export({.class_ref = palette_class, .name = b.name("tex")});
    cls = b.add_export({.class_ref = 0, .name = b.name("Thing")});
  }
  Package parse_it() {
    auto p = parse(b.build().bytes, "Pkg");
    if (!p.ok()) ADD_FAILURE() << p.error().text();
    return std::move(p).value();
  }
};

TEST(PackageNaming, PathsAndClassNames) {
  NamingFixture f;
  const Package p = f.parse_it();
  EXPECT_EQ(object_path(p, 0), "");
  EXPECT_EQ(object_path(p, f.tex_in_grp), "Pkg.Grp.Tex");
  EXPECT_EQ(object_path(p, f.tex_top), "Pkg.tex");
  EXPECT_EQ(object_path(p, f.import_other), "Other");
  EXPECT_EQ(object_path(p, f.import_tex), "Other.Grp.Tex");
  EXPECT_EQ(object_path(p, 99), "Pkg.<bad export>");
  EXPECT_EQ(object_path(p, -99), "<bad import>");
  EXPECT_EQ(outer_package_name(p, 4), "Other");
  EXPECT_EQ(outer_package_name(p, 0), "Other");
  EXPECT_EQ(outer_package_name(p, 99), "<bad import>");
  EXPECT_EQ(export_class_name(p, 1), "Texture");
  EXPECT_EQ(export_class_name(p, 3), "Class");
  EXPECT_EQ(export_class_package_name(p, 1), "Other");
  EXPECT_EQ(export_class_package_name(p, 3), "Core");
  EXPECT_EQ(object_name(p, f.cls), "Thing");
  EXPECT_EQ(name_text(p, 1000), "<bad name>");
}

TEST(PackageNaming, BrokenReferences) {
  PackageBuilder b;
  b.name("None");
  b.name("Loop");
  // Import 0 is its own outer; import 1's outer is out of range.
  b.add_import({0, 0, -1, 1});
  const ObjRef stray = b.add_import({0, 0, -50, 1});
  const ObjRef own_class = b.add_export({.class_ref = 2, .outer = 1, .name = 1});
  b.add_export({.class_ref = 40, .outer = 99, .name = 1});
  b.add_export({.class_ref = -40, .name = 1});
  b.add_export({.class_ref = stray, .name = 1});
  auto parsed = parse(b.build().bytes, "P");
  ASSERT_TRUE(parsed.ok()) << error_text(parsed);
  const Package& p = *parsed;
  // A loop ends after 65 links of outer_package_name and 64 names of a path.
  EXPECT_EQ(outer_package_name(p, 0), "Loop");
  std::string looped = "Loop";
  for (int i = 1; i < 64; ++i) looped += ".Loop";
  EXPECT_EQ(object_path(p, -1), looped);
  EXPECT_EQ(object_path(p, own_class), "P." + looped);
  EXPECT_EQ(outer_package_name(p, 1), "<bad import>");
  EXPECT_EQ(object_path(p, stray), "<bad import>.Loop");
  EXPECT_EQ(object_path(p, 2), "P.<bad export>.Loop");
  EXPECT_EQ(export_class_name(p, 0), "Loop");  // export 1, itself
  EXPECT_EQ(export_class_package_name(p, 0), "P");
  EXPECT_EQ(export_class_name(p, 1), "<bad export>");
  EXPECT_EQ(export_class_name(p, 2), "<bad import>");
  EXPECT_EQ(export_class_package_name(p, 2), "<bad import>");
  EXPECT_EQ(export_class_package_name(p, 3), "<bad import>");
}

TEST(PackageNaming, ChainLimits) {
  // Imports N0 -> N1 -> ... -> N66, each the outer of the one before.
  PackageBuilder b;
  for (int k = 0; k <= 66; ++k) {
    b.add_import({0, 0, k < 66 ? -(k + 2) : 0, b.name(fmt::format("N{}", k))});
  }
  auto parsed = parse(b.build().bytes);
  ASSERT_TRUE(parsed.ok()) << error_text(parsed);
  EXPECT_EQ(outer_package_name(*parsed, 0), "N65");  // 65 links from N0
  EXPECT_EQ(outer_package_name(*parsed, 1), "N66");
  std::string path = "N63";
  for (int k = 62; k >= 0; --k) path += fmt::format(".N{}", k);
  EXPECT_EQ(object_path(*parsed, -1), path);  // 64 names
  std::string whole = "N66";
  for (int k = 65; k >= 3; --k) whole += fmt::format(".N{}", k);
  EXPECT_EQ(object_path(*parsed, -4), whole);  // N3 reaches the end in 64 names
}

TEST(PackageNaming, FindExportByPath) {
  NamingFixture f;
  const Package p = f.parse_it();
  struct Case {
    const char* path;
    std::optional<std::size_t> found;
  };
  const Case cases[] = {
      {"Grp.Tex", 1},           {"grp.TEX", 1},         {"tex", 2},
      {"Tex", 2},               {"Pkg.Grp.Tex", {}},    {"Grp", 0},
      {"Grp.Tex@Texture", 1},   {"Grp.Tex@texture", 1}, {"Grp.Tex@Palette", {}},
      {"Tex@Palette", 2},       {"Tex@Texture", {}},    {"Thing@Class", 3},
      {"Thing@Clas", {}},       {"", {}},               {"Grp.", {}},
      {".Tex", {}},             {"Other.Grp.Tex", {}},  {"Grp.Tex@", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_export_by_path(p, c.path), c.found) << c.path;
  }
  // An empty part matches an empty name.
  PackageBuilder b;
  const std::int32_t empty = b.name("");
  const ObjRef outer = b.add_export({.name = empty});
  b.add_export({.outer = outer, .name = b.name("X")});
  auto with_empty = parse(b.build().bytes);
  ASSERT_TRUE(with_empty.ok());
  EXPECT_EQ(find_export_by_path(*with_empty, ".X"), 1u);
  EXPECT_EQ(find_export_by_path(*with_empty, ""), 0u);

  // Only a top-level Tex: a path through a group does not find it.
  PackageBuilder top;
  top.add_export({.class_ref = 0, .name = top.name("Tex")});
  auto only_top = parse(top.build().bytes);
  ASSERT_TRUE(only_top.ok());
  EXPECT_EQ(find_export_by_path(*only_top, "Grp.Tex"), std::nullopt);
  EXPECT_EQ(find_export_by_path(*only_top, "TEX@class"), 0u);
}

// Exports that share one long name (and the outers they chain through) find
// the same exports: each name is compared with a part once, whatever
// number of exports use it.
PackageBuilder shared_long_name_builder(int exports) {
  PackageBuilder b;
  const std::int32_t long_name = b.name(std::string(20000, 'n'));
  const std::int32_t upper = b.name(std::string(20000, 'N'));
  ObjRef outer = 0;
  for (int k = 0; k < exports; ++k) {
    // Every third export starts a new chain; the others go one deeper.
    if (k % 3 == 0) outer = 0;
    outer = b.add_export({.outer = outer, .name = k % 2 ? upper : long_name});
  }
  return b;
}

TEST(PackageNaming, ExportsSharingOneLongNameFindTheirOwnPaths) {
  auto parsed = parse(shared_long_name_builder(300).build().bytes);
  ASSERT_TRUE(parsed.ok()) << error_text(parsed);
  const std::string n(20000, 'n');
  EXPECT_EQ(find_export_by_path(*parsed, n), 0u);
  EXPECT_EQ(find_export_by_path(*parsed, n + "." + n), 1u);
  EXPECT_EQ(find_export_by_path(*parsed, n + "." + n + "." + n), 2u);
  EXPECT_EQ(find_export_by_path(*parsed, n + "." + n + "." + n + "." + n), std::nullopt);
  EXPECT_EQ(find_export_by_path(*parsed, n + "." + n + "@Class"), 1u);
  EXPECT_EQ(find_export_by_path(*parsed, n + ".n"), std::nullopt);
}

class PackageFile : public ::testing::Test {
 protected:
  std::filesystem::path dir_ = package_file_dir();
  void SetUp() override { std::filesystem::create_directories(dir_); }
};

TEST_F(PackageFile, ReadsWholeFileAndTakesItsStem) {
  const auto path = dir_ / "MyTextures.utx";
  const ByteVec bytes = testing::sample_package().bytes;
  testing::write_file_bytes(path, bytes);
  auto p = read_package_file(path);
  ASSERT_TRUE(p.ok()) << error_text(p);
  EXPECT_EQ(p->name, "MyTextures");
  EXPECT_EQ(p->path, path);
  EXPECT_EQ(p->data, bytes);
}

// What is no regular file is refused before a byte is read: a FIFO without
// a writer would block the open, /dev/zero would fill the memory.
TEST_F(PackageFile, UnreadableFilesGiveIo) {
  const auto fifo = dir_ / "fifo.u";
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {dir_ / "missing.u", "No such file or directory"},
      {dir_, "Is a directory"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& [path, reason] : cases) {
    if (!std::filesystem::exists(path) && path.filename() != "missing.u") continue;
    auto p = read_package_file(path);
    ASSERT_FALSE(p.ok()) << path;
    EXPECT_EQ(p.error(), PackageError::io(path.string(), reason));
  }
  std::filesystem::remove(fifo);
}

// Sparse files of gigabytes that take no room on disk: only their first
// bytes are read. Over the 4 GiB - 1 that 32-bit offsets can reach, the size
// refuses a file whose header passes; the tag comes first all the same.
TEST_F(PackageFile, HeaderIsCheckedBeforeTheRestIsRead) {
  const ByteVec sample = testing::sample_package().bytes;
  PackageBuilder far_names = one_import_builder();
  far_names.lies().name_offset = 0xFFFFFFF0;
  const std::uint64_t kThreeGiB = std::uint64_t{3} << 30;
  const std::uint64_t kFourGiB = std::uint64_t{4} << 30;
  const std::string path = (dir_ / "Sparse.u").string();
  const struct {
    ByteVec head;
    std::uint64_t size;
    PackageError error;
  } cases[] = {
      {ByteVec(1, 0), kThreeGiB, PackageError::format("not a package (tag 0x00000000)")},
      {ByteVec(1, 0), kFourGiB + 1, PackageError::format("not a package (tag 0x00000000)")},
      {far_names.build().bytes, kThreeGiB, PackageError::eof(56, 0xFFFFFFF0 - 56)},
      {sample, kFourGiB, PackageError::io(path, "File too large")},
  };
  for (const auto& c : cases) {
    testing::write_file_bytes(path, c.head);
    std::filesystem::resize_file(path, c.size);
    auto p = read_package_file(path);
    ASSERT_FALSE(p.ok()) << c.size;
    EXPECT_EQ(p.error(), c.error) << p.error().text();
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qv7::package
