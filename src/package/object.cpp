/*
 * Decodes one export in the order its bytes are stored: an optional state frame, the tagged
 * property list, then the body picked by the class chain. One Reader passes by reference through
 * these steps, so each starts where the last one ended, and the first failure ends the decode.
 * Whatever no step consumed leaves as `rest`.
 */
#include "package/object.h"

#include <array>

#include "core/fatal.h"
#include "package/ascii.h"
#include "package/native_array.h"

namespace qv7::package {
namespace {

// The spellings must match the literals in read_body exactly, since the entry found here is what
// gets compared there. Names with no branch of their own, such as "IntProperty", are read as
// properties.
constexpr std::array<std::string_view, 23> kObjectClasses = {
    "Class",          "State",           "Function",         "Struct",
    "Enum",           "Const",           "ByteProperty",     "IntProperty",
    "BoolProperty",   "FloatProperty",   "NameProperty",     "StrProperty",
    "StringProperty", "PointerProperty", "ClassProperty",    "ObjectProperty",
    "ArrayProperty",  "FixedArrayProperty", "MapProperty",   "StructProperty",
    "DelegateProperty", "TextBuffer",    "Package",
};

// A match here ends decoding after the property list, so read_body never sees these names.
constexpr std::array<std::string_view, 35> kNativeDataClasses = {
    "Palette",       "Texture",         "Cubemap",          "BitmapMaterial",
    "StaticMesh",    "SkeletalMesh",    "LodMesh",          "VertMesh",
    "Mesh",          "MeshAnimation",   "Sound",            "Music",
    "Font",          "Level",           "LevelBase",        "Model",
    "Polys",         "Primitive",       "TerrainSector",    "TerrainPrimitive",
    "ConvexVolume",  "MovieTexture",    "Movie",            "ScriptedTexture",
    "ShadowBitmapMaterial", "ProceduralTexture", "FractalTexture", "FireTexture",
    "WaterTexture",  "WaveTexture",     "WetTexture",       "IceTexture",
    "StaticMeshInstance", "KMeshProps", "TerrainInfo",
};

// Case is ignored, but the table's spelling is returned: "texture" gives "Texture". The view
// refers to a string literal, so it outlives `name`.
template <std::size_t N>
std::optional<std::string_view> find_in(const std::array<std::string_view, N>& table,
                                        std::string_view name) {
  for (std::string_view entry : table) {
    if (ascii_iequals(entry, name)) return entry;
  }
  return std::nullopt;
}

// A bDeleteMe tag that is false does not count, and the search goes on past it to later tags.
bool has_true_delete_me(const Package& package, const std::vector<Tag>& tags) {
  for (const Tag& tag : tags) {
    if (tag.ty == TagType::Bool && tag.bool_value &&
        ascii_iequals(name_text(package, tag.name), "bDeleteMe")) {
      return true;
    }
  }
  return false;
}

// A deleted object may carry a second tag list; it counts only when it reads
// cleanly and fills the export exactly. Anything else leaves a plain object
// and its bytes untouched.
ObjectData plain_or_deleted(const Package& package, const std::vector<Tag>& properties,
                            Reader& r) {
  if (!has_true_delete_me(package, properties) || r.remaining() == 0) return object_data::Plain{};
  // The trial runs on a copy: when it fails or stops short, `r` has not moved and the bytes end up
  // in `rest`. Only a full match advances `r`.
  Reader copy = r;
  auto extra = read_property_list(package, copy);
  if (!extra.ok() || copy.remaining() != 0) return object_data::Plain{};
  r = copy;
  return object_data::Deleted{tag_to_owned(*extra)};
}

// `cls` is compared with exact case, which works because choose_body_class supplies the table's
// spelling. Fields are read in stored order, so the reads within a branch cannot be swapped.
PResult<ObjectData> read_body(const Package& package, std::string_view cls,
                              const std::vector<Tag>& properties, Reader& r) {
  if (cls == "Class") {
    object_data::Class c;
    QV7_TRY(c.structure, read_struct_data(package, r));
    QV7_TRY(c.state, read_state_data(r));
    QV7_TRY(c.class_, read_class_data(r));
    // This is the list decode_export skipped for a class; it follows the three records.
    QV7_TRY(std::vector<Tag> defaults, read_property_list(package, r));
    c.defaults = tag_to_owned(defaults);
    return ObjectData{std::move(c)};
  }
  if (cls == "State") {
    object_data::State s;
    QV7_TRY(s.structure, read_struct_data(package, r));
    QV7_TRY(s.state, read_state_data(r));
    return ObjectData{std::move(s)};
  }
  if (cls == "Function") {
    object_data::Function f;
    QV7_TRY(f.structure, read_struct_data(package, r));
    QV7_TRY(f.function, read_function_data(r));
    return ObjectData{std::move(f)};
  }
  if (cls == "Struct") {
    object_data::Struct s;
    QV7_TRY(s.structure, read_struct_data(package, r));
    return ObjectData{std::move(s)};
  }
  if (cls == "Enum") {
    object_data::Enum e;
    QV7_TRY(e.field, read_field_data(r));
    QV7_TRY(e.names, read_compact_list(r));
    return ObjectData{std::move(e)};
  }
  if (cls == "Const") {
    object_data::Const c;
    QV7_TRY(c.field, read_field_data(r));
    QV7_TRY(c.value, r.read_fstring());
    return ObjectData{std::move(c)};
  }
  if (cls == "TextBuffer") {
    object_data::TextBuffer t;
    QV7_TRY(t.pos, r.read_u32());
    QV7_TRY(t.top, r.read_u32());
    QV7_TRY(t.text, r.read_fstring());
    return ObjectData{std::move(t)};
  }
  // "Object" is in neither table: it is the fallback for a chain with no known class.
  if (cls == "Object" || cls == "Package") return plain_or_deleted(package, properties, r);
  QV7_TRY(PropertyData property, read_property_data(r, cls));
  return ObjectData{object_data::Property{std::move(property)}};
}

}  // namespace

// Both tables are tried for one name before its parent, so the nearest known class wins. The chain
// {"MyTex", "FireTexture", "Texture"} misses on "MyTex" and gives "FireTexture" as NativeData. An
// empty chain gives "Object".
BodyClass choose_body_class(std::span<const std::string> class_chain) {
  for (const std::string& name : class_chain) {
    if (auto found = find_in(kObjectClasses, name)) return {*found, BodyClassKind::Object};
    if (auto found = find_in(kNativeDataClasses, name)) return {*found, BodyClassKind::NativeData};
  }
  return {"Object", BodyClassKind::Object};
}

PResult<DecodedExport> decode_export(const Package& package, std::size_t export_index,
                                     std::span<const std::string> class_chain) {
  if (export_index >= package.exports.size()) core::fatal("decode_export: export index out of range");
  const ExportEntry& entry = package.exports[export_index];
  Reader r = export_reader(package, export_index);
  const BodyClass body_class = choose_body_class(class_chain);

  DecodedExport out;
  out.class_name = std::string(body_class.name);
  // The frame is stored ahead of the properties, so skipping it when the flag is set would make
  // its bytes read as tags.
  if (entry.object_flags & kObjectFlagHasStateFrame) {
    QV7_TRY(StateFrame frame, read_state_frame(r));
    out.frame = frame;
  }
  // A class begins with its struct data; reading tags here would misread it.
  if (body_class.name != "Class") {
    QV7_TRY(out.properties, read_property_list(package, r));
  }
  if (body_class.kind == BodyClassKind::NativeData) {
    out.body = object_data::Unparsed{};
  } else {
    QV7_TRY(out.body, read_body(package, body_class.name, out.properties, r));
  }
  // Taken before read_rest so that it marks the first undecoded byte. An export at file offset
  // 1000 with 200 bytes, 60 of them decoded, gives rest_offset 1060 and a `rest` of 140 bytes.
  out.rest_offset = r.absolute_pos();
  out.rest = r.read_rest();
  return out;
}

}  // namespace qv7::package
