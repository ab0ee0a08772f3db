/*
 * Builds tagged properties for a package under construction: each value is encoded into payload
 * bytes and returned in a TagSpec. The builders register names through the writer but attach
 * nothing to an object; the caller does that with the returned tag. Native data takes a separate
 * path, through a callback stored on the export and run once its file offset is known.
 */
#include "support/demo_game_tags.h"

#include <utility>

namespace qv7::testing::demo {

ByteVec ref_bytes(ObjRef ref) {
  ByteWriter w;
  w.compact(ref);
  return w.take();
}

TagSpec byte_tag(ScriptPackageWriter& w, std::string_view name, std::uint8_t value) {
  return {.name = w.name(name), .type = tag_type::kByte, .data = {value}};
}
TagSpec int_tag(ScriptPackageWriter& w, std::string_view name, std::int32_t value) {
  return {.name = w.name(name), .type = tag_type::kInt, .data = le_i32(value)};
}
TagSpec float_tag(ScriptPackageWriter& w, std::string_view name, float value) {
  return {.name = w.name(name), .type = tag_type::kFloat, .data = le_f32(value)};
}
// The value travels in bool_value, and data stays empty.
TagSpec bool_tag(ScriptPackageWriter& w, std::string_view name, bool value) {
  return {.name = w.name(name), .type = tag_type::kBool, .bool_value = value};
}
TagSpec object_tag(ScriptPackageWriter& w, std::string_view name, ObjRef value) {
  return {.name = w.name(name), .type = tag_type::kObject, .data = ref_bytes(value)};
}
// The payload is the value's own name reference in compact form, so both the tag's name and its
// value go through w.name.
TagSpec name_tag(ScriptPackageWriter& w, std::string_view name, std::string_view value) {
  return {.name = w.name(name), .type = tag_type::kName, .data = ref_bytes(w.name(value))};
}
TagSpec str_tag(ScriptPackageWriter& w, std::string_view name, std::string_view value) {
  ByteWriter text;
  text.fstring(value);
  return {.name = w.name(name), .type = tag_type::kStr, .data = text.take()};
}
TagSpec vector_tag(ScriptPackageWriter& w, std::string_view name, float x, float y, float z) {
  ByteWriter v;
  v.f32(x).f32(y).f32(z);
  return {.name = w.name(name), .type = tag_type::kStruct, .data = v.take(),
          .struct_name = w.name("Vector")};
}
TagSpec rotator_tag(ScriptPackageWriter& w, std::string_view name, std::int32_t pitch,
                    std::int32_t yaw, std::int32_t roll) {
  ByteWriter v;
  v.i32(pitch).i32(yaw).i32(roll);
  return {.name = w.name(name), .type = tag_type::kStruct, .data = v.take(),
          .struct_name = w.name("Rotator")};
}
// Red 255, green 128, blue 0 with the default alpha gives the bytes 0, 128, 255, 255.
TagSpec color_tag(ScriptPackageWriter& w, std::string_view name, TagColor c, std::optional<std::uint32_t> index) {
  return {.name = w.name(name), .type = tag_type::kStruct, .data = {c.b, c.g, c.r, c.a},
          .struct_name = w.name("Color"), .array_index = index};
}
// Works on its own copy, replacing any index already set.
TagSpec indexed(TagSpec tag, std::uint32_t index) {
  tag.array_index = index;
  return tag;
}
TagSpec vector_at(ScriptPackageWriter& w, std::string_view name, const std::array<float, 3>& at) {
  return vector_tag(w, name, at[0], at[1], at[2]);
}
// The element count comes first, so an empty list still yields a payload holding a zero count.
TagSpec object_array_tag(ScriptPackageWriter& w, std::string_view name, const std::vector<ObjRef>& refs) {
  ByteWriter data;
  data.compact(static_cast<std::int32_t>(refs.size()));
  for (const ObjRef ref : refs) data.compact(ref);
  return {.name = w.name(name), .type = tag_type::kArray, .data = data.take()};
}

void append_native(ScriptPackageWriter& w, ObjRef ref,
                   std::function<void(ByteWriter& out, std::uint64_t base)> native) {
  ExportSpec& def = w.builder().export_at(ref);
  // The property bytes are copied now, so later changes to def.body don't reach this writer. A
  // second call for the same export replaces the first callback instead of adding to it.
  def.body_writer = [props = def.body, native = std::move(native)](std::uint64_t offset) {
    ByteWriter out;
    out.bytes(props);
    // The properties are already in out: with offset 1000 and 12 property bytes, native data
    // starts at 1012.
    native(out, offset);
    return out.take();
  };
}

}  // namespace qv7::testing::demo
