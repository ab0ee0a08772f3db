/*
 * Decodes tagged property lists from bytes and checks the tags, the errors and the lookups over
 * the result. Byte rows written by hand go through a Reader into read_tag or read_property_list,
 * with name indices looked up in a package that holds nothing but five names. A Reader with a base
 * reports errors at base plus position, while pos() stays relative to the buffer, so both are
 * compared. The later tests take their bytes from the tag writer and the package builder, which
 * checks reader and writer against each other.
 */
#include "package/props.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/package_builder.h"
#include "support/sample_packages.h"
#include "support/tag_writer.h"

namespace qv7::package {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::TagSpec;
namespace tt = testing::tag_type;

// Names: 0 None, 1 DrawScale, 2 Vector, 3 Prop, 4 nOnE.
Package name_table() {
  // The rows below use these positions as raw bytes, so the order must not change. With five
  // entries, 5 is the first index out of range, and the two spellings of None sit at 0 and 4.
  Package p;
  for (const char* n : {"None", "DrawScale", "Vector", "Prop", "nOnE"}) p.names.push_back({n, 0});
  return p;
}

// Not zero, so that a reported offset cannot be mistaken for a buffer position: position 6 shows
// up as 0x206.
constexpr std::uint64_t kBase = 0x200;

// data_size counts value bytes alone. It is 0 for a Bool, whose value is the top bit of the info
// byte, even when a size field follows.
struct TagCase {
  const char* what;
  ByteVec bytes;
  TagType ty;
  std::uint32_t array_index;
  bool bool_value;
  std::size_t data_size;
  std::optional<std::uint32_t> struct_name;
};

TEST(Tags, ReadsEveryForm) {
  auto bytes = [](std::initializer_list<std::uint8_t> head, std::size_t zeros = 0) {
    ByteVec v(head);
    v.resize(v.size() + zeros, 0);
    return v;
  };
  // The second byte packs the tag: type in the low four bits, size code in the next three, and a
  // top bit that flags an array index or, for Bool, is the value. So 0xA2 is type 2 (Int), code 2
  // (4 bytes), index follows. Codes 5, 6 and 7 read the size from one, two or four bytes. An array
  // index takes one byte, two bytes after 0x80 (0x81 0x02 is 256 + 2 = 258) or four after 0xC0,
  // leaving 30 bits. A struct name comes before the array index.
  const TagCase cases[] = {
      {"Byte", bytes({3, 0x01}, 1), TagType::Byte, 0, false, 1, {}},
      {"Int, size code 2", bytes({3, 0x22}, 4), TagType::Int, 0, false, 4, {}},
      {"Bool true, info 0x83", bytes({3, 0x83}), TagType::Bool, 0, true, 0, {}},
      {"Bool false", bytes({3, 0x03}), TagType::Bool, 0, false, 0, {}},
      {"Bool with size byte, info 0xD3", bytes({3, 0xD3, 0x09}), TagType::Bool, 0, true, 0, {}},
      {"Bool with u16 size", bytes({3, 0x63, 0x09, 0x00}), TagType::Bool, 0, false, 0, {}},
      {"Bool with u32 size", bytes({3, 0xF3, 1, 2, 3, 4}), TagType::Bool, 0, true, 0, {}},
      {"Struct, size code 3", bytes({3, 0x3A, 2}, 12), TagType::Struct, 0, false, 12, 2},
      {"Struct, size code 4", bytes({3, 0x4A, 2}, 16), TagType::Struct, 0, false, 16, 2},
      {"size code 5", bytes({3, 0x5D, 3}, 3), TagType::Str, 0, false, 3, {}},
      {"size code 6", bytes({3, 0x69, 0x2C, 0x01}, 300), TagType::Array, 0, false, 300, {}},
      {"size code 7", bytes({3, 0x7E, 5, 0, 0, 0}, 5), TagType::Map, 0, false, 5, {}},
      {"size code 7 with nothing", bytes({3, 0x7F, 0, 0, 0, 0}), TagType::FixedArray, 0, false, 0,
       {}},
      {"array index 0x05", bytes({3, 0xA2, 0x05}, 4), TagType::Int, 5, false, 4, {}},
      {"array index 0x81 0x02", bytes({3, 0xA2, 0x81, 0x02}, 4), TagType::Int, 258, false, 4, {}},
      {"array index 0xC0 0x01 0x00 0x00", bytes({3, 0xA2, 0xC0, 0x01, 0x00, 0x00}, 4),
       TagType::Int, 65536, false, 4, {}},
      {"array index 0xFF 0xFF 0xFF 0xFF", bytes({3, 0xA2, 0xFF, 0xFF, 0xFF, 0xFF}, 4),
       TagType::Int, 0x3FFFFFFF, false, 4, {}},
      {"struct name and array index", bytes({3, 0xBA, 2, 0x07}, 12), TagType::Struct, 7, false, 12,
       2},
  };
  const Package p = name_table();
  for (const TagCase& c : cases) {
    Reader r(c.bytes, kBase);
    auto tag = read_tag(p, r);
    ASSERT_TRUE(tag.ok()) << c.what << ": " << tag.error().text();
    ASSERT_TRUE(tag->has_value()) << c.what;
    const Tag& t = **tag;
    EXPECT_EQ(t.name, 3u) << c.what;
    EXPECT_EQ(t.ty, c.ty) << c.what;
    EXPECT_EQ(t.array_index, c.array_index) << c.what;
    EXPECT_EQ(t.bool_value, c.bool_value) << c.what;
    EXPECT_EQ(t.data.size(), c.data_size) << c.what;
    EXPECT_EQ(t.struct_name, c.struct_name) << c.what;
    // A row is exactly one tag, so leftover bytes mean that some field was read too narrow, such
    // as the unused size after a Bool.
    EXPECT_EQ(r.remaining(), 0u) << c.what;
  }
}

TEST(Tags, NoneInAnyCaseEndsTheListAfterItsName) {
  const Package p = name_table();
  for (std::uint8_t none : {0, 4}) {
    // The bytes after the name would pass for the rest of an Int tag; a position of 1 shows that
    // they were not touched.
    const ByteVec bytes = {none, 0x22, 1, 2, 3, 4};
    Reader r(bytes, kBase);
    auto list = read_property_list(p, r);
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(r.pos(), 1u);
  }
}

// pos_after is where the reader stands after the failure, counted without the base.
struct ErrorCase {
  const char* what;
  ByteVec bytes;
  std::string text;
  std::size_t pos_after;
};

TEST(Tags, Errors) {
  const Package p = name_table();
  // Each list starts with one good Int tag (6 bytes), so the failing tag
  // begins at 0x206.
  const ByteVec good = {3, 0x22, 1, 0, 0, 0};
  auto after_good = [&](std::initializer_list<std::uint8_t> tail) {
    ByteVec v = good;
    v.insert(v.end(), tail);
    return v;
  };
  // Bad names and types are reported at the start of their tag, but a short read at the place
  // where that read began. In "short array index" the tag takes positions 6 to 9, the index is
  // read byte by byte, and the error lies at 10, which is 0x20a. The two-byte size in "short u16
  // size" is read whole, so the reader stays at 8 although one byte was there.
  const ErrorCase cases[] = {
      {"name index = count", after_good({5}), "bad tag name index 5 at 0x206", 7},
      {"negative name index", after_good({0x81}), "bad tag name index -1 at 0x206", 7},
      {"type 0", after_good({1, 0x20}), "bad tag type 0 for DrawScale at 0x206", 8},
      {"type 0 with array flag", after_good({3, 0x80}), "bad tag type 0 for Prop at 0x206", 8},
      {"bad struct name", after_good({3, 0x3A, 9}), "bad struct name index 9 at 0x206", 9},
      {"negative struct name", after_good({3, 0x3A, 0x85}), "bad struct name index -5 at 0x206",
       9},
      {"no info byte", after_good({3}), "unexpected end of data at 0x207 (needed 1 bytes)", 7},
      {"no None", good, "unexpected end of data at 0x206 (needed 1 bytes)", 6},
      {"short value", after_good({3, 0x22, 1, 2}), "unexpected end of data at 0x208 (needed 4 bytes)",
       8},
      {"short u16 size", after_good({3, 0x62, 1}), "unexpected end of data at 0x208 (needed 2 bytes)",
       8},
      {"short array index", after_good({3, 0xA2, 0xC0, 1}),
       "unexpected end of data at 0x20a (needed 1 bytes)", 10},
      {"huge u32 size", after_good({3, 0x72, 0xFF, 0xFF, 0xFF, 0xFF}),
       "unexpected end of data at 0x20c (needed 4294967295 bytes)", 12},
      {"over-long name index", after_good({0x40, 0x80, 0x80, 0x80, 0x80}),
       "compact index too long at 0x20b", 11},
  };
  for (const ErrorCase& c : cases) {
    Reader r(c.bytes, kBase);
    auto list = read_property_list(p, r);
    ASSERT_FALSE(list.ok()) << c.what;
    EXPECT_EQ(list.error().text(), c.text) << c.what;
    EXPECT_EQ(r.pos(), c.pos_after) << c.what;
  }
}

TEST(Tags, RunawayList) {
  const Package p = name_table();
  ByteWriter w;
  for (std::size_t i = 0; i < kMaxPropertyTags; ++i) w.u8(3).u8(0x01).u8(0);
  // Copied before the None is added, so that w can still grow by one more tag. The None does not
  // count towards the limit.
  ByteVec at_limit = w.data();
  at_limit.push_back(0);
  Reader ok_reader(at_limit);
  auto ok = read_property_list(p, ok_reader);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->size(), kMaxPropertyTags);

  // The 100001st tag fails before its successor is read (none follows).
  w.u8(3).u8(0x01).u8(0);
  Reader over(w.data());
  auto runaway = read_property_list(p, over);
  ASSERT_FALSE(runaway.ok());
  EXPECT_EQ(runaway.error().text(), "runaway property list");
  EXPECT_EQ(over.remaining(), 0u);
}

TEST(Tags, LookupsAndValueForms) {
  const Package p = name_table();
  const ByteVec bytes = testing::property_list(
      {
          {.name = 1, .type = tt::kFloat, .data = testing::le_f32(2.5f), .array_index = 1},
          {.name = 1, .type = tt::kFloat, .data = testing::le_f32(0.75f)},
          {.name = 3, .type = tt::kObject, .data = {0x03}},
          {.name = 3, .type = tt::kObject, .data = {}, .array_index = 1},
          {.name = 3, .type = tt::kInt, .data = {1, 2}, .array_index = 2},
          {.name = 3, .type = tt::kObject, .data = {0x40}, .array_index = 3},
          {.name = 3, .type = tt::kObject, .data = {0xC1, 0x01, 0xEE}, .array_index = 4},
      },
      0);
  Reader r(bytes);
  auto list = read_property_list(p, r);
  ASSERT_TRUE(list.ok()) << list.error().text();
  ASSERT_EQ(list->size(), 7u);
  const std::vector<Tag>& tags = *list;

  // The element with array index 1 comes first in the list, so a lookup that stopped at the first
  // matching name would give 2.5 here.
  const Tag* scale = find_tag(p, tags, "drawscale", 0);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(tag_f32(*scale), 0.75f);
  // The result points into the searched vector, so it is good only while that vector lives
  // unchanged.
  EXPECT_EQ(find_tag(p, tags, "DRAWSCALE", 1), &tags[0]);
  EXPECT_EQ(find_tag(p, tags, "DrawScal", 0), nullptr);
  EXPECT_EQ(find_tag(p, tags, "DrawScale", 2), nullptr);

  EXPECT_EQ(tag_object_ref(tags[2]), 3);
  EXPECT_EQ(tag_object_ref(tags[3]), std::nullopt);  // empty data
  EXPECT_EQ(tag_f32(tags[4]), std::nullopt);         // two bytes
  EXPECT_EQ(tag_object_ref(tags[5]), std::nullopt);  // announces a byte that is missing
  // 0xC1 holds the sign, the continuation flag and 1; 0x01 adds 64, which makes -65.
  EXPECT_EQ(tag_object_ref(tags[6]), -65);           // trailing bytes ignored

  // A tag whose name lies outside the table compares as "<bad name>".
  std::vector<Tag> stray = {Tag{.name = 77}};
  EXPECT_EQ(find_tag(p, stray, "<bad name>", 0), &stray[0]);

  const std::vector<OwnedTag> owned = tag_to_owned(tags);
  ASSERT_EQ(owned.size(), tags.size());
  EXPECT_EQ(owned[0].array_index, 1u);
  EXPECT_EQ(tag_f32(owned[1]), 0.75f);
  EXPECT_EQ(tag_object_ref(owned[2]), 3);
  // The Prop elements 0 to 4 sit at positions 2 to 6, and lookups work on owned tags as on read
  // ones.
  EXPECT_EQ(find_tag(p, owned, "Prop", 4), &owned[6]);
  EXPECT_EQ(owned[6].data, ByteVec({0xC1, 0x01, 0xEE}));
}

TEST(Tags, WriterDefaultSizeCodes) {
  // Sizes without a fixed code pick the smallest explicit size that fits.
  const std::pair<std::size_t, std::uint8_t> cases[] = {
      {1, 0}, {2, 1}, {4, 2}, {12, 3}, {16, 4}, {0, 5}, {255, 5}, {256, 6}, {65535, 6}, {65536, 7}};
  const Package p = name_table();
  for (auto [size, code] : cases) {
    EXPECT_EQ(testing::default_size_code(size), code) << size;
    const ByteVec bytes = testing::property_list({{.name = 3, .type = tt::kArray, .data = ByteVec(size, 1)}}, 0);
    // The name index 3 takes one byte, so bytes[1] is the info byte. Without an array index its
    // top bit is clear and the shift leaves the size code alone.
    EXPECT_EQ(bytes[1] >> 4, code);
    Reader r(bytes);
    auto list = read_property_list(p, r);
    ASSERT_TRUE(list.ok());
    EXPECT_EQ((*list)[0].data.size(), size);
  }
}

TEST(Tags, EveryTagOfABuilderPackage) {
  const testing::BuiltPackage built = testing::every_tag_package();
  auto p = parse_package("Tags", "Tags.u", built.bytes);
  ASSERT_TRUE(p.ok()) << p.error().text();
  Reader r = export_reader(*p, 0);
  auto list = read_property_list(*p, r);
  ASSERT_TRUE(list.ok()) << list.error().text();
  EXPECT_EQ(r.remaining(), 0u);
  // 14 types in 7 sizes, two explicit-size tags, eight Bool tags.
  ASSERT_EQ(list->size(), 14u * 7 + 2 + 8);
  const std::uint32_t indices[] = {0, 5, 258, 65536};
  for (std::size_t i = 0; i < 14 * 7; ++i) {
    // The array index changes with each tag, so the seven tags of a type go through the absent,
    // one-byte, two-byte and four-byte forms.
    EXPECT_EQ((*list)[i].array_index, indices[i % 4]) << i;
  }
  // 98 sized tags and two with explicit sizes come first, so the Bool tags start at 100.
  EXPECT_EQ((*list)[14 * 7 + 2].ty, TagType::Bool);
  EXPECT_TRUE((*list)[14 * 7 + 2].bool_value);
  EXPECT_FALSE((*list)[14 * 7 + 3].bool_value);
  // Seven tags per type put the start of the ninth type at 56. Only a Struct tag has the struct
  // name that is dereferenced below.
  EXPECT_EQ(tag_type_name((*list)[8 * 7].ty), "Struct");
  EXPECT_EQ(name_text(*p, *(*list)[8 * 7].struct_name), "Vector");
}

}  // namespace
}  // namespace qv7::package
