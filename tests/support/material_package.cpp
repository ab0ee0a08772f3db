/*
 * Builds texture and material objects as package exports, and the small Engine package that gives
 * their classes a hierarchy. Plain materials are a property list and nothing more, while palettes
 * and textures are added empty first and then get a body with native data after the list. The tag
 * methods produce the properties for these lists, with names taken from the same package writer.
 */
#include "support/material_package.h"

namespace qv7::testing {

ObjRef MaterialPackageWriter::add_palette(std::string_view name, const std::vector<assets::Color>& colors) {
  const ObjRef self = w_.add_object(engine_class("Palette"), 0, name, {});
  ByteWriter body;
  // Even with no properties the list is written, since its closing none name marks where the
  // native data begins.
  body.bytes(property_list({}, w_.none()));
  write_list(body, colors, write_color);
  w_.builder().export_at(self).body = body.take();
  return self;
}

ObjRef MaterialPackageWriter::add_texture(const TextureSpec& def) {
  std::vector<TagSpec> tags;
  // An unset format differs from a zero one: kFormatP8 is 0, and setting it still writes the tag.
  if (def.format) tags.push_back(byte_tag("Format", *def.format));
  if (def.palette != 0) tags.push_back(object_tag("Palette", def.palette));
  if (def.masked) tags.push_back(bool_tag("bMasked", true));
  if (def.alpha_texture) tags.push_back(bool_tag("bAlphaTexture", true));
  tags.insert(tags.end(), def.extra_tags.begin(), def.extra_tags.end());
  const ObjRef self = w_.add_object(engine_class(def.class_name), 0, def.name, {});
  const ByteVec properties = property_list(tags, w_.none());

  std::vector<MipBytes> mips{MipBytes{.pixels = def.pixels,
                                      .width = def.width,
                                      .height = def.height,
                                      .skip_error = def.top_mip_offset_lie}};
  mips.insert(mips.end(), def.smaller_mips.begin(), def.smaller_mips.end());
  // A script subclass such as CampFire is not recognised by name, so it gets the list only if the
  // spec holds records. FireTexture gets it even when empty.
  const bool fire = def.class_name == "FireTexture" || !def.fire_records.empty();
  // The mips depend on an offset that is known only when the body is written, so the work is
  // deferred. The lambda copies the spec, the properties and the mips, because the caller's spec
  // may be gone by then.
  w_.builder().export_at(self).body_writer = [=](std::uint64_t offset) {
    ByteWriter body;
    body.bytes(properties);
    // These bytes stand in for the mips and the fire records alike, even if the spec has pixels.
    if (def.native_bytes) {
      body.bytes(*def.native_bytes);
      return body.take();
    }
    write_mips(body, mips, offset);
    if (fire) {
      write_list(body, def.fire_records,
                 [](ByteWriter& out, const assets::FireRecord& r) { out.bytes(r.data(), r.size()); });
    }
    return body.take();
  };
  return self;
}

ObjRef MaterialPackageWriter::add_material(std::string_view class_name, std::string_view name,
                                           const std::vector<TagSpec>& tags) {
  return w_.add_object(engine_class(class_name), 0, name, tags);
}

// The name becomes an index into this package's name table, so a tag belongs only in objects of
// the writer that made it.
TagSpec MaterialPackageWriter::object_tag(std::string_view name, ObjRef ref,
                                          std::optional<std::uint32_t> array_index) {
  return TagSpec{.name = w_.name(name), .type = tag_type::kObject, .data = compact_bytes(ref),
                 .array_index = array_index};
}

TagSpec MaterialPackageWriter::byte_tag(std::string_view name, std::uint8_t value) {
  return TagSpec{.name = w_.name(name), .type = tag_type::kByte, .data = {value}};
}

TagSpec MaterialPackageWriter::bool_tag(std::string_view name, bool value) {
  // A bool carries its value in the tag itself and has no data bytes.
  return TagSpec{.name = w_.name(name), .type = tag_type::kBool, .bool_value = value};
}

TagSpec MaterialPackageWriter::float_tag(std::string_view name, float value) {
  return TagSpec{.name = w_.name(name), .type = tag_type::kFloat, .data = le_f32(value)};
}

TagSpec MaterialPackageWriter::rotator_tag(std::string_view name, std::int32_t pitch, std::int32_t yaw,
                                           std::int32_t roll) {
  ByteWriter data;
  data.i32(pitch).i32(yaw).i32(roll);
  return TagSpec{.name = w_.name(name), .type = tag_type::kStruct, .data = data.take(),
                 .struct_name = w_.name("Rotator")};
}

TagSpec MaterialPackageWriter::object_array_tag(std::string_view name, const std::vector<ObjRef>& refs) {
  ByteWriter data;
  data.compact(static_cast<std::int32_t>(refs.size()));
  for (ObjRef ref : refs) data.compact(ref);
  return TagSpec{.name = w_.name(name), .type = tag_type::kArray, .data = data.take()};
}

// Two slots, a rock reference and none, give the count 2, a list with Material and
// EnableCollision, then a list with EnableCollision alone. Each list has its own closing none
// name, which separates the slots. A slot holding 0 differs from an empty one: it still writes
// Material.
TagSpec MaterialPackageWriter::material_slots_tag(const std::vector<std::optional<ObjRef>>& slots) {
  ByteWriter data;
  data.compact(static_cast<std::int32_t>(slots.size()));
  for (const std::optional<ObjRef>& slot : slots) {
    std::vector<TagSpec> element;
    if (slot) element.push_back(object_tag("Material", *slot));
    element.push_back(bool_tag("EnableCollision", true));
    data.bytes(property_list(element, w_.none()));
  }
  return TagSpec{.name = w_.name("Materials"), .type = tag_type::kArray, .data = data.take()};
}

// Parents are added before their children, as each class needs its super's reference. CampFire
// reaches Texture through FireTexture and FractalTexture, so only a walk up the whole chain shows
// that it is a texture; Palette descends from Object and never meets Material.
BuiltPackage engine_material_classes() {
  ScriptPackageWriter engine;
  const ObjRef object = engine.import_class("Core", "Object");
  const ObjRef material = engine.add_class({.name = "Material", .super = object});
  const ObjRef texture = engine.add_class({.name = "Texture", .super = material});
  engine.add_class({.name = "Cubemap", .super = texture});
  engine.add_class({.name = "ScriptedTexture", .super = texture});
  const ObjRef fractal = engine.add_class({.name = "FractalTexture", .super = texture});
  const ObjRef fire = engine.add_class({.name = "FireTexture", .super = fractal});
  engine.add_class({.name = "WetTexture", .super = fractal});
  engine.add_class({.name = "CampFire", .super = fire});  // a script subclass
  for (std::string_view name : {"Shader", "FinalBlend", "TexPanner", "Combiner", "Modifier"}) {
    engine.add_class({.name = std::string(name), .super = material});
  }
  engine.add_class({.name = "Palette", .super = object});
  return engine.build();
}

}  // namespace qv7::testing
