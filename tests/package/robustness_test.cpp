// Every truncation and a fixed, seeded set of single-byte mutations of a few
// builder packages must parse to a package or a PackageError, and so must the
// property lists, the naming services, export decoding and bytecode decoding
// of whatever parses. A crash or a sanitizer report is the failure this test
// exists to catch.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "package/bytecode.h"
#include "package/object.h"
#include "package/package.h"
#include "package/props.h"
#include "support/package_builder.h"
#include "support/sample_packages.h"
#include "support/sample_scripts.h"
#include "support/tag_writer.h"

namespace qv7::package {
namespace {

using testing::ByteVec;

struct Tally {
  std::size_t parsed = 0;
  std::size_t failed = 0;
};

// Decodes the export as its own class would have it, and its bytes as one
// script of their own length.
void decode(const Package& pkg, std::size_t i) {
  const std::vector<std::string> chain{std::string(export_class_name(pkg, i)), "Object"};
  auto decoded = decode_export(pkg, i, chain);
  if (decoded.ok()) {
    (void)decoded->rest.size();
  } else {
    (void)decoded.error().text();
  }
  Reader r = export_reader(pkg, i);
  auto tokens = decode_script(pkg, r, static_cast<std::uint32_t>(r.remaining()));
  if (!tokens.ok()) (void)tokens.error().text();
}

// Parses and, when that works, reads every export's property list and asks
// every naming service about every entry.
void exercise(const ByteVec& bytes, Tally& tally) {
  auto p = parse_package("Fuzz", "Fuzz.u", bytes);
  if (!p.ok()) {
    ++tally.failed;
    (void)p.error().text();
    return;
  }
  ++tally.parsed;
  const Package& pkg = *p;
  for (std::size_t i = 0; i < pkg.imports.size(); ++i) {
    (void)outer_package_name(pkg, i);
    (void)object_path(pkg, import_ref(i));
  }
  for (std::size_t i = 0; i < pkg.exports.size(); ++i) {
    (void)export_class_name(pkg, i);
    (void)export_class_package_name(pkg, i);
    const std::string path = object_path(pkg, export_ref(i));
    (void)find_export_by_path(pkg, path);
    Reader r = export_reader(pkg, i);
    auto tags = read_property_list(pkg, r);
    if (tags.ok()) {
      for (const Tag& t : *tags) {
        (void)tag_object_ref(t);
        (void)tag_f32(t);
        (void)find_tag(pkg, *tags, name_text(pkg, t.name), t.array_index);
      }
    }
    decode(pkg, i);
  }
}

std::vector<ByteVec> corpus() {
  testing::PackageBuilder reordered = testing::sample_package_builder();
  reordered.table_order({testing::Table::Exports, testing::Table::Names, testing::Table::Imports});
  return {testing::sample_package().bytes, reordered.build().bytes,
          testing::every_tag_package().bytes, testing::large_package(40, 12).bytes,
          testing::script_sample_package().bytes};
}

TEST(Robustness, EveryTruncation) {
  for (const ByteVec& full : corpus()) {
    Tally tally;
    for (std::size_t n = 0; n <= full.size(); ++n) {
      exercise(ByteVec(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), tally);
    }
    // Only the whole file is sure to parse; the tables come last.
    EXPECT_GE(tally.parsed, 1u);
    EXPECT_GE(tally.failed, 1u);
  }
}

TEST(Robustness, SeededSingleByteMutations) {
  constexpr std::size_t kMutationsPerPackage = 1500;
  std::mt19937 rng(0x9E2A83C1);
  for (const ByteVec& original : corpus()) {
    Tally tally;
    ByteVec bytes = original;
    for (std::size_t k = 0; k < kMutationsPerPackage; ++k) {
      const std::size_t at = rng() % bytes.size();
      const std::uint8_t value = static_cast<std::uint8_t>(rng());
      bytes[at] = value;
      exercise(bytes, tally);
      bytes[at] = original[at];
    }
    EXPECT_EQ(tally.parsed + tally.failed, kMutationsPerPackage);
    EXPECT_GT(tally.parsed, 0u);  // the mutations reach the bodies, not only the header
  }
}

}  // namespace
}  // namespace qv7::package
