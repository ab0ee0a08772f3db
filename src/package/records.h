#pragma once
// The serialized script records of a package: state frames, fields, structs
// with their bytecode, states, classes, functions and property headers. Each
// reader reads one record in file order from a reader over the export's own
// bytes. Name indices and object references read here are not validated:
// the code that uses them resolves them.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "package/bytecode.h"
#include "package/package.h"
#include "package/reader.h"

namespace qv7::package {

// Bytecode longer than this (in loaded bytes) is taken for garbage.
constexpr std::uint32_t kMaxScriptSize = 0x100000;

// Flags that make a record field present.
constexpr std::uint32_t kFunctionFlagNet = 0x40;    // FunctionData: rep_offset follows
constexpr std::uint32_t kPropertyFlagNet = 0x20;    // property header: rep_offset follows

struct StateFrame {
  ObjRef node = 0;
  ObjRef state_node = 0;
  std::uint64_t probe_mask = 0;
  std::uint32_t latent_action = 0;
  std::optional<std::int32_t> offset;  // present exactly when node is not 0
  bool operator==(const StateFrame&) const = default;
};

struct FieldData {
  ObjRef super_field = 0;
  ObjRef next = 0;
  bool operator==(const FieldData&) const = default;
};

struct StructData {
  FieldData field;
  ObjRef script_text = 0;
  ObjRef children = 0;
  std::uint32_t friendly_name = 0;  // name index, widened from the compact index
  ObjRef cpp_text = 0;
  std::uint32_t line = 0;
  std::uint32_t text_pos = 0;
  std::uint32_t script_size = 0;  // in loaded bytes
  std::vector<Token> script;
};

struct StateData {
  std::uint64_t probe_mask = 0;
  std::uint64_t ignore_mask = 0;
  std::uint16_t label_table_offset = 0;
  std::uint32_t state_flags = 0;
  bool operator==(const StateData&) const = default;
};

struct Dependency {
  ObjRef class_ = 0;
  std::uint32_t deep = 0;
  std::uint32_t script_text_crc = 0;
  bool operator==(const Dependency&) const = default;
};

struct ClassData {
  std::uint32_t class_flags = 0;
  std::array<std::uint8_t, 16> guid{};
  std::vector<Dependency> dependencies;
  std::vector<std::int32_t> package_imports;
  ObjRef within = 0;
  std::uint32_t config_name = 0;
  std::vector<std::int32_t> hide_categories;
};

struct FunctionData {
  std::uint16_t native_index = 0;
  std::uint8_t operator_precedence = 0;
  std::uint32_t function_flags = 0;
  std::optional<std::uint16_t> rep_offset;
  bool operator==(const FunctionData&) const = default;
};

// The kind-specific part of a property, chosen by the property's class.
namespace property_kind {
struct Byte { ObjRef enum_ = 0; bool operator==(const Byte&) const = default; };
struct Int { bool operator==(const Int&) const = default; };
struct Bool { bool operator==(const Bool&) const = default; };
struct Float { bool operator==(const Float&) const = default; };
struct Name { bool operator==(const Name&) const = default; };
struct Str { bool operator==(const Str&) const = default; };
struct String { bool operator==(const String&) const = default; };
struct Pointer { bool operator==(const Pointer&) const = default; };
struct Object { ObjRef class_ = 0; bool operator==(const Object&) const = default; };
struct Class {
  ObjRef class_ = 0;
  ObjRef meta_class = 0;
  bool operator==(const Class&) const = default;
};
struct Array { ObjRef inner = 0; bool operator==(const Array&) const = default; };
struct FixedArray {
  ObjRef inner = 0;
  std::int32_t count = 0;
  bool operator==(const FixedArray&) const = default;
};
struct Map {
  ObjRef key = 0;
  ObjRef value = 0;
  bool operator==(const Map&) const = default;
};
struct Struct { ObjRef struct_ = 0; bool operator==(const Struct&) const = default; };
struct Delegate { ObjRef function = 0; bool operator==(const Delegate&) const = default; };
}  // namespace property_kind

using PropertyKind =
    std::variant<property_kind::Byte, property_kind::Int, property_kind::Bool,
                 property_kind::Float, property_kind::Name, property_kind::Str,
                 property_kind::String, property_kind::Pointer, property_kind::Object,
                 property_kind::Class, property_kind::Array, property_kind::FixedArray,
                 property_kind::Map, property_kind::Struct, property_kind::Delegate>;

struct PropertyData {
  FieldData field;
  std::uint16_t array_dim = 0;
  std::uint16_t element_size = 0;
  std::uint32_t property_flags = 0;
  std::uint32_t category = 0;  // name index
  std::optional<std::uint16_t> rep_offset;
  PropertyKind kind;
  bool operator==(const PropertyData&) const = default;
};

PResult<StateFrame> read_state_frame(Reader& reader);
PResult<FieldData> read_field_data(Reader& reader);
// Also decodes the bytecode, which needs the package's name table.
PResult<StructData> read_struct_data(const Package& package, Reader& reader);
PResult<StateData> read_state_data(Reader& reader);
PResult<ClassData> read_class_data(Reader& reader);
PResult<std::vector<Dependency>> read_dependencies(Reader& reader);
PResult<FunctionData> read_function_data(Reader& reader);

// The kind a property class name (as the object class table spells it, ASCII
// case ignored) stands for, with its fields still zero; none for a name that
// is not a property class.
std::optional<PropertyKind> property_kind_for_class(std::string_view class_name);
// Reads the property header, then the fields of the kind named by the class.
PResult<PropertyData> read_property_data(Reader& reader, std::string_view class_name);

}  // namespace qv7::package
