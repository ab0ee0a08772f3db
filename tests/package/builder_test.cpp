// The test package builder must write the real format byte for byte: checked
// here against a package written out by hand, independently of the reader.

#include <gtest/gtest.h>

#include "support/package_builder.h"
#include "support/tag_writer.h"

namespace qv7::testing {
namespace {

TEST(PackageBuilder, WritesTheFormatByteForByte) {
  PackageBuilder b;
  b.add_name({.text = "None", .flags = 0x10});
  b.add_import({0, 0, 0, 0});
  b.add_export({.class_ref = -1, .name = 0, .flags = 0x4, .body = {0xAA, 0xBB}});
  const BuiltPackage built = b.build();
  const ByteVec expected = {
      0xC1, 0x83, 0x2A, 0x9E,  // tag
      0x45, 0x00, 0x00, 0x00,  // file and licensee version
      0x01, 0x00, 0x00, 0x00,  // package flags
      0x01, 0x00, 0x00, 0x00, 0x3A, 0x00, 0x00, 0x00,  // names: 1 at 58
      0x01, 0x00, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00,  // exports: 1 at 75
      0x01, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00,  // imports: 1 at 68
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // guid
      0x00, 0x00, 0x00, 0x00,                          // no generations
      0xAA, 0xBB,                                      // export 0's body at 56
      0x05, 'N', 'o', 'n', 'e', 0x00, 0x10, 0x00, 0x00, 0x00,  // name 0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                // import 0
      0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // export 0 ...
      0x02, 0x38,                                                          // size 2 at 56
  };
  EXPECT_EQ(built.bytes, expected);
  EXPECT_EQ(built.name_offset, 58u);
  EXPECT_EQ(built.import_offset, 68u);
  EXPECT_EQ(built.export_offset, 75u);
  EXPECT_EQ(built.body_offsets, std::vector<std::uint64_t>{56});
}

// Written tag by tag rather than as a table: GCC 12 warns falsely about
// tables of aggregates holding vectors.
void expect_bytes(const char* what, const TagSpec& tag, const ByteVec& bytes) {
  ByteWriter w;
  write_tag(w, tag);
  EXPECT_EQ(w.data(), bytes) << what;
}

TEST(TagWriter, WritesTheFormatByteForByte) {
  expect_bytes("Int", {.name = 3, .type = tag_type::kInt, .data = le_i32(-2)},
               {0x03, 0x22, 0xFE, 0xFF, 0xFF, 0xFF});
  expect_bytes("Bool true", {.name = 1, .type = tag_type::kBool, .bool_value = true},
               {0x01, 0x83});
  expect_bytes("Bool with explicit size",
               {.name = 1, .type = tag_type::kBool, .bool_value = true, .size_code = 5,
                .size_lie = 9},
               {0x01, 0xD3, 0x09});
  expect_bytes("Struct with index",
               {.name = 70, .type = tag_type::kStruct, .data = ByteVec(12, 0), .struct_name = 2,
                .array_index = 258},
               {0x46, 0x01, 0xBA, 0x02, 0x81, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  expect_bytes("four-byte index",
               {.name = 0, .type = tag_type::kByte, .data = {7}, .array_index = 65536},
               {0x00, 0x81, 0xC0, 0x01, 0x00, 0x00, 0x07});
  expect_bytes("forced wide index",
               {.name = 0, .type = tag_type::kByte, .data = {7}, .array_index = 5,
                .index_form = IndexForm::Four},
               {0x00, 0x81, 0xC0, 0x00, 0x00, 0x05, 0x07});
  expect_bytes("u16 size", {.name = 0, .type = tag_type::kStr, .data = {1, 2}, .size_code = 6},
               {0x00, 0x6D, 0x02, 0x00, 0x01, 0x02});
  expect_bytes("lying size",
               {.name = 0, .type = tag_type::kStr, .data = {1}, .size_code = 7, .size_lie = 0x100},
               {0x00, 0x7D, 0x00, 0x01, 0x00, 0x00, 0x01});
  expect_bytes("type 0", {.name = 0, .type = tag_type::kInvalid}, {0x00, 0x50, 0x00});
}

}  // namespace
}  // namespace qv7::testing
