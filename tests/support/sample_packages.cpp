/*
 * Builds complete packages with known contents: a small one with varied names, imports and
 * exports, one that runs through the property tag forms, and one of a chosen size. Each fills a
 * PackageBuilder, with names and imports in place before the exports that refer to them. Property
 * bodies are made by property_list, which takes the index of None along with the tags.
 */
#include "support/sample_packages.h"

#include <string>

#include "support/tag_writer.h"

namespace qv7::testing {

// Returns the builder unbuilt, so a caller can add entries or set lies before calling build().
PackageBuilder sample_package_builder() {
  PackageBuilder b;
  b.file_version(127).licensee_version(29).package_flags(0x00040001);
  b.guid({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
          0xCD, 0xEF});
  // All 20 names are added up front with their flags, so the name() calls below only look them up.
  // A text missing from this list would be appended with flags 0 and make the generation counts
  // below wrong.
  const std::int32_t none = b.add_name({"None", 0x00070010});
  b.add_name({"Core", 0x00070010});
  b.add_name({"Engine", 0x00070010});
  b.add_name({"Package", 0x00070010});
  b.add_name({"Class", 0x00070010});
  b.add_name({"Texture", 0x00070010});
  b.add_name({"Palette", 0x00070010});
  b.add_name({"Object", 0x00070010});
  b.add_name({"Grp", 0x00070000});
  b.add_name({"Stone", 0x00070004});
  b.add_name({"StonePal", 0x00070004});
  b.add_name({"SampleInfo", 0x00070004});
  b.add_name({"Empty", 0x00070004});
  b.add_name({"DrawScale", 0x00070010});
  b.add_name({"USize", 0x00070010});
  b.add_name({"bMasked", 0x00070010});
  // A second entry with the same text, at index 16. b.name("Palette") still answers 6, the first
  // one.
  b.add_name({"Palette", 0x00070010});
  b.add_name({"Vector", 0x00070010});
  b.add_name({"Offset", 0x00070010});
  // Stored in UTF-16 form; no import or export uses it.
  b.add_name({"Caf\xC3\xA9", 0x00070000, true});

  const ObjRef core = b.add_import("Core", "Package", "Core");
  const ObjRef engine = b.add_import("Core", "Package", "Engine");
  const ObjRef class_texture = b.add_import("Core", "Class", "Texture", engine);
  const ObjRef class_palette = b.add_import("Core", "Class", "Palette", engine);
  const ObjRef class_package = b.add_import("Core", "Class", "Package", core);
  const ObjRef class_object = b.add_import("Core", "Class", "Object", core);

  // Has no body, so its table entry has size 0 and no offset field.
  const ObjRef grp = b.add_export({.class_ref = class_package, .name = b.name("Grp")});
  const ObjRef pal = b.add_export({
      .class_ref = class_palette,
      .outer = grp,
      .name = b.name("StonePal"),
      .flags = 0x00070004,
      .body = property_list({{.name = b.name("Offset"), .type = tag_type::kByte, .data = {7}}},
                            none),
  });
  ByteVec pal_ref;
  {
    ByteWriter w;
    // An object property's data is the reference as a compact index, here 2, so the palette must
    // be exported before the texture.
    w.compact(pal);
    pal_ref = w.take();
  }
  // Offset is a struct here but a byte in StonePal, so a name alone does not settle a property's
  // type. The struct data needs ByteVec's parentheses: braces would make two bytes, 12 and 0,
  // instead of twelve zeros.
  b.add_export({
      .class_ref = class_texture,
      .outer = grp,
      .name = b.name("Stone"),
      .flags = 0x00070004,
      .body = property_list(
          {
              {.name = b.name("DrawScale"), .type = tag_type::kFloat, .data = le_f32(0.5f)},
              {.name = b.name("USize"), .type = tag_type::kInt, .data = le_i32(256)},
              {.name = b.name("bMasked"), .type = tag_type::kBool, .bool_value = true},
              {.name = b.name("Palette"), .type = tag_type::kObject, .data = pal_ref},
              {.name = b.name("Offset"),
               .type = tag_type::kStruct,
               .data = ByteVec(12, 0),
               .struct_name = b.name("Vector")},
          },
          none),
  });
  // Class reference 0 marks an export that is itself a class. Its property list has no tags,
  // whereas Empty below has no body at all.
  b.add_export({.class_ref = 0,
                .super_ref = class_object,
                .name = b.name("SampleInfo"),
                .flags = 0x00070004,
                .body = property_list({}, none)});
  b.add_export({.class_ref = class_object, .name = b.name("Empty")});
  // The last pair must match the real totals, 5 exports and 20 names; adding either means changing
  // it.
  b.generations({{5, 19}, {5, 20}});
  return b;
}

BuiltPackage sample_package() { return sample_package_builder().build(); }

// Puts 108 tags in one export: 14 types times 7 sizes, 2 with a forced size code and 8 bools. The
// data is filler, each byte holding the type's number, and its length often doesn't suit the type.
BuiltPackage every_tag_package() {
  PackageBuilder b;
  const std::int32_t none = b.name("None");
  const std::int32_t vec = b.name("Vector");
  const std::int32_t prop = b.name("Prop");
  std::vector<TagSpec> tags;
  const std::uint8_t types[] = {tag_type::kByte,   tag_type::kInt,     tag_type::kFloat,
                                tag_type::kObject, tag_type::kName,    tag_type::kString,
                                tag_type::kClass,  tag_type::kArray,   tag_type::kStruct,
                                tag_type::kVector, tag_type::kRotator, tag_type::kStr,
                                tag_type::kMap,    tag_type::kFixedArray};
  const std::size_t sizes[] = {1, 2, 4, 12, 16, 3, 300};
  // Runs on across types. Seven sizes against a cycle of four shift the pattern each time, so
  // every type and every size meets all four index cases.
  std::uint32_t index = 0;
  for (std::uint8_t type : types) {
    for (std::size_t size : sizes) {
      TagSpec t{.name = prop, .type = type, .data = ByteVec(size, static_cast<std::uint8_t>(type))};
      if (type == tag_type::kStruct) t.struct_name = vec;
      // Cycle through no index and the three index forms.
      switch (index++ % 4) {
        case 0: break;
        case 1: t.array_index = 5; break;
        case 2: t.array_index = 258; break;
        case 3: t.array_index = 65536; break;
      }
      tags.push_back(std::move(t));
    }
  }
  // Explicit u16 and u32 sizes.
  tags.push_back({.name = prop, .type = tag_type::kInt, .data = ByteVec(5, 6), .size_code = 6});
  // Five bytes would fit a shorter size form, so size_code has to force the wide one.
  tags.push_back({.name = prop, .type = tag_type::kInt, .data = ByteVec(5, 7), .size_code = 7});
  // Bools carry their value in bool_value, not in data; even codes are true and odd ones false.
  for (std::uint8_t code = 0; code < 8; ++code) {
    tags.push_back({.name = prop, .type = tag_type::kBool, .bool_value = code % 2 == 0,
                    .size_code = code});
  }
  b.add_export({.name = prop, .body = property_list(tags, none)});
  return b.build();
}

BuiltPackage large_package(std::size_t name_count, std::size_t export_count) {
  PackageBuilder b;
  const std::int32_t none = b.name("None");
  const std::int32_t scale = b.name("DrawScale");
  const ObjRef core = b.add_import("Core", "Package", "Core");
  const ObjRef cls = b.add_import("Core", "Class", "Object", core);
  // Six names exist by now, so a name_count below 6 adds none and would differ from the table's
  // real count in the generation entry.
  while (b.name_count() < name_count) {
    b.add_name({"Name_" + std::to_string(b.name_count()), 0x00070010});
  }
  const auto names = static_cast<std::int32_t>(b.name_count());
  // Outers form a tree with 16 children per export: i = 1 to 16 give reference 1, i = 17 gives 2,
  // always an earlier export. Names cycle from index 4 up to the last; with 10 names, i = 5 gives
  // 9 and i = 6 gives 4 again. The divisor is at least 2.
  for (std::size_t i = 0; i < export_count; ++i) {
    b.add_export({
        .class_ref = cls,
        .outer = i == 0 ? 0 : static_cast<ObjRef>(1 + (i - 1) / 16),
        .name = static_cast<std::int32_t>(4 + i % static_cast<std::size_t>(names - 4)),
        .flags = 0x00070004,
        .body = property_list({{.name = scale, .type = tag_type::kFloat, .data = le_f32(1.0f)}},
                              none),
    });
  }
  b.generations({{static_cast<std::uint32_t>(export_count), static_cast<std::uint32_t>(name_count)}});
  return b.build();
}

}  // namespace qv7::testing
