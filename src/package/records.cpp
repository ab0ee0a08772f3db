/*
 * Decodes the binary records of script objects: state frames, fields, structs, states, classes,
 * functions and properties. Each reader consumes its fields in payload order from the shared
 * cursor and passes on the first error, so reordering reads shifts everything after them. Struct
 * and property records both begin with the field record. Object references and name indices are
 * stored as read, without a check against the package's tables.
 */
#include "package/records.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "package/ascii.h"
#include "package/native_array.h"

namespace qv7::package {
namespace {

// A name index as stored: the compact index's bits, unchecked.
PResult<std::uint32_t> read_name_index(Reader& r) {
  // A negative index is not refused but wraps, so -1 becomes 0xFFFFFFFF. Code that uses the result
  // must check its range.
  QV7_TRY(std::int32_t index, r.read_compact_index());
  return static_cast<std::uint32_t>(index);
}

// Pairs a property class name with a default-constructed kind, which is copied out and then filled
// from the stream.
struct PropertyClass {
  std::string_view name;
  PropertyKind kind;
};

// The table is built on the first call and shared by later ones, so callers get a reference to
// constant data.
const std::array<PropertyClass, 15>& property_classes() {
  static const std::array<PropertyClass, 15> classes = {{
      {"ByteProperty", property_kind::Byte{}},
      {"IntProperty", property_kind::Int{}},
      {"BoolProperty", property_kind::Bool{}},
      {"FloatProperty", property_kind::Float{}},
      {"NameProperty", property_kind::Name{}},
      {"StrProperty", property_kind::Str{}},
      {"StringProperty", property_kind::String{}},
      {"PointerProperty", property_kind::Pointer{}},
      {"ObjectProperty", property_kind::Object{}},
      {"ClassProperty", property_kind::Class{}},
      {"ArrayProperty", property_kind::Array{}},
      {"FixedArrayProperty", property_kind::FixedArray{}},
      {"MapProperty", property_kind::Map{}},
      {"StructProperty", property_kind::Struct{}},
      {"DelegateProperty", property_kind::Delegate{}},
  }};
  return classes;
}

// Reads the kind's fields, all compact indices, in payload order.
PResult<void> read_kind_fields(Reader& r, PropertyKind& kind) {
  using namespace property_kind;
  // The alternative already held by kind decides what is read, and its members are filled in
  // place. Kinds without a branch, such as Int or Str, have no extra fields and consume nothing.
  if (auto* k = std::get_if<Byte>(&kind)) {
    QV7_TRY(k->enum_, r.read_compact_index());
  } else if (auto* k = std::get_if<Object>(&kind)) {
    QV7_TRY(k->class_, r.read_compact_index());
  } else if (auto* k = std::get_if<Class>(&kind)) {
    QV7_TRY(k->class_, r.read_compact_index());
    QV7_TRY(k->meta_class, r.read_compact_index());
  } else if (auto* k = std::get_if<Array>(&kind)) {
    QV7_TRY(k->inner, r.read_compact_index());
  } else if (auto* k = std::get_if<FixedArray>(&kind)) {
    QV7_TRY(k->inner, r.read_compact_index());
    QV7_TRY(k->count, r.read_compact_index());
  } else if (auto* k = std::get_if<Map>(&kind)) {
    QV7_TRY(k->key, r.read_compact_index());
    QV7_TRY(k->value, r.read_compact_index());
  } else if (auto* k = std::get_if<Struct>(&kind)) {
    QV7_TRY(k->struct_, r.read_compact_index());
  } else if (auto* k = std::get_if<Delegate>(&kind)) {
    QV7_TRY(k->function, r.read_compact_index());
  }
  return {};
}

}  // namespace

PResult<StateFrame> read_state_frame(Reader& r) {
  StateFrame f;
  QV7_TRY(f.node, r.read_compact_index());
  QV7_TRY(f.state_node, r.read_compact_index());
  QV7_TRY(f.probe_mask, r.read_u64());
  QV7_TRY(f.latent_action, r.read_u32());
  // The offset is stored only for a non-zero node. Reading it regardless would consume bytes
  // belonging to whatever follows the frame.
  if (f.node != 0) {
    QV7_TRY(std::int32_t offset, r.read_compact_index());
    f.offset = offset;
  }
  return f;
}

PResult<FieldData> read_field_data(Reader& r) {
  FieldData f;
  QV7_TRY(f.super_field, r.read_compact_index());
  QV7_TRY(f.next, r.read_compact_index());
  return f;
}

PResult<StructData> read_struct_data(const Package& package, Reader& r) {
  StructData s;
  QV7_TRY(s.field, read_field_data(r));
  QV7_TRY(s.script_text, r.read_compact_index());
  QV7_TRY(s.children, r.read_compact_index());
  QV7_TRY(s.friendly_name, read_name_index(r));
  QV7_TRY(s.cpp_text, r.read_compact_index());
  QV7_TRY(s.line, r.read_u32());
  QV7_TRY(s.text_pos, r.read_u32());
  QV7_TRY(s.script_size, r.read_u32());
  // Checked before decoding, so a corrupt size is rejected without being passed to decode_script.
  if (s.script_size > kMaxScriptSize) {
    return format_error(fmt::format("implausible script size {:#x}", s.script_size));
  }
  // Decoding starts at the cursor, directly after the size field, so no read may be placed between
  // the two.
  QV7_TRY(s.script, decode_script(package, r, s.script_size));
  return s;
}

PResult<StateData> read_state_data(Reader& r) {
  StateData s;
  QV7_TRY(s.probe_mask, r.read_u64());
  QV7_TRY(s.ignore_mask, r.read_u64());
  QV7_TRY(s.label_table_offset, r.read_u16());
  QV7_TRY(s.state_flags, r.read_u32());
  return s;
}

PResult<std::vector<Dependency>> read_dependencies(Reader& r) {
  // The lambda decodes one element: a compact index of one to five bytes and two four-byte words,
  // 9 to 13 bytes in total.
  return read_native_array(r, [](Reader& in) -> PResult<Dependency> {
    Dependency d;
    QV7_TRY(d.class_, in.read_compact_index());
    QV7_TRY(d.deep, in.read_u32());
    QV7_TRY(d.script_text_crc, in.read_u32());
    return d;
  });
}

// Covers only the class's own fields. It does not read the struct or state records, so the cursor
// must already be at the class flags.
PResult<ClassData> read_class_data(Reader& r) {
  ClassData c;
  QV7_TRY(c.class_flags, r.read_u32());
  QV7_TRY(c.guid, r.read_guid());
  QV7_TRY(c.dependencies, read_dependencies(r));
  QV7_TRY(c.package_imports, read_compact_list(r));
  QV7_TRY(c.within, r.read_compact_index());
  QV7_TRY(c.config_name, read_name_index(r));
  QV7_TRY(c.hide_categories, read_compact_list(r));
  return c;
}

PResult<FunctionData> read_function_data(Reader& r) {
  FunctionData f;
  QV7_TRY(f.native_index, r.read_u16());
  QV7_TRY(f.operator_precedence, r.read_u8());
  QV7_TRY(f.function_flags, r.read_u32());
  // The two-byte rep_offset exists only when the net flag is set, which is why the flags must be
  // read first.
  if (f.function_flags & kFunctionFlagNet) {
    QV7_TRY(std::uint16_t rep, r.read_u16());
    f.rep_offset = rep;
  }
  return f;
}

// Ignores ASCII case and returns a copy, so filling in the result leaves the shared table
// unchanged. An unknown name gives no value.
std::optional<PropertyKind> property_kind_for_class(std::string_view class_name) {
  for (const PropertyClass& c : property_classes()) {
    if (ascii_iequals(c.name, class_name)) return c.kind;
  }
  return std::nullopt;
}

PResult<PropertyData> read_property_data(Reader& r, std::string_view class_name) {
  PropertyData p;
  QV7_TRY(p.field, read_field_data(r));
  QV7_TRY(p.array_dim, r.read_u16());
  QV7_TRY(p.element_size, r.read_u16());
  QV7_TRY(p.property_flags, r.read_u32());
  QV7_TRY(p.category, read_name_index(r));
  // As with functions, the flag decides whether two more bytes are present. A wrong decision would
  // misalign the kind fields below.
  if (p.property_flags & kPropertyFlagNet) {
    QV7_TRY(std::uint16_t rep, r.read_u16());
    p.rep_offset = rep;
  }
  // The stream does not name its kind, so it comes from the caller's class name. An unknown name
  // fails here, after the common fields have been consumed.
  std::optional<PropertyKind> kind = property_kind_for_class(class_name);
  if (!kind) return format_error(fmt::format("unknown property class {}", class_name));
  p.kind = *kind;
  // The kind must be assigned before this call, because the alternative it holds selects the
  // fields to read.
  QV7_TRY_VOID(read_kind_fields(r, p.kind));
  return p;
}

}  // namespace qv7::package
