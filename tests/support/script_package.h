#pragma once
// ScriptPackageWriter: builds script packages (classes with their
// properties, functions, states, structs, enums and consts, and class
// default values) in the real serialized layout, on top of PackageBuilder.
//
//   ScriptPackageWriter w;
//   ObjRef actor = w.add_class({.name = "Actor", .super = w.import_class("Core", "Object")});
//   w.add_property(actor, {.name = "Health", .type = PropertyType::Int});
//   ObjRef f = w.add_function(actor, {.name = "Heal",
//                                     .params = {param("Amount", PropertyType::Int)},
//                                     .return_type = ret(PropertyType::Bool)});
//   BytecodeAssembler a = w.assembler();
//   a.return_().bool_true();
//   w.set_script(f, a.finish());
//   BuiltPackage built = w.build();
//
// Layout. A struct (class, state, function, struct) lists its members as a
// chain: its `children` reference names the first member, and each member's
// `next` field names the one after, in the order they were added. A
// function's members are its parameters, then its return value, then its
// locals. The inner properties of array, fixed-array and map properties are
// exports whose outer is the property; they are not chained. Every
// non-class body starts with an empty tagged property list; a class begins
// with a state frame (when `has_stack`) and ends with its default values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "package/package.h"
#include "support/bytecode_assembler.h"
#include "support/package_builder.h"
#include "support/tag_writer.h"

namespace qv7::testing {

// The fifteen property classes.
enum class PropertyType {
  Byte, Int, Bool, Float, Name, Str, String, Pointer,
  Object, Class, Array, FixedArray, Map, Struct, Delegate,
};
// "ByteProperty", "IntProperty", ...
std::string_view property_class_name(PropertyType type);

namespace prop_flag {
constexpr std::uint32_t kNet = 0x20;         // a u16 rep_offset follows the header
constexpr std::uint32_t kParm = 0x80;        // a function parameter
constexpr std::uint32_t kOutParm = 0x100;    // an out-parameter (with kParm)
constexpr std::uint32_t kReturnParm = 0x400;  // the return value (with kParm)
constexpr std::uint32_t kConfig = 0x4000;        // default read from the class's ini section
constexpr std::uint32_t kTravel = 0x10000;       // carried along when the player travels
constexpr std::uint32_t kGlobalConfig = 0x40000;  // default read from the declaring class's section
}  // namespace prop_flag

namespace func_flag {
constexpr std::uint32_t kNet = 0x40;  // a u16 rep_offset follows
constexpr std::uint32_t kNative = 0x400;
}  // namespace func_flag

namespace state_flag {
constexpr std::uint32_t kAuto = 0x2;
}  // namespace state_flag


struct PropertySpec {
  std::string name{};
  PropertyType type = PropertyType::Int;
  std::uint32_t flags = 0;
  std::uint16_t array_dim = 1;
  std::uint16_t element_size = 0;
  std::string category = "None";
  std::uint16_t rep_offset = 0;  // written only when flags has prop_flag::kNet
  // Byte: the enum; Object, Class: the class; Struct: the struct; Delegate:
  // the function; Array, FixedArray: the inner property; Map: the key.
  ObjRef ref = 0;
  // Class: the meta class; Map: the value property.
  ObjRef ref2 = 0;
  std::int32_t count = 0;  // FixedArray
  // Array and FixedArray: one inner property; Map: key and value. When
  // given, they are written as exports inside this property and fill `ref`
  // and `ref2`.
  std::vector<PropertySpec> inner{};
};

// Shorthands for function members.
PropertySpec param(std::string name, PropertyType type, ObjRef ref = 0);
PropertySpec out_param(std::string name, PropertyType type, ObjRef ref = 0);
PropertySpec ret(PropertyType type, ObjRef ref = 0);  // named "ReturnValue"

struct FunctionSpec {
  std::string name{};
  std::uint32_t flags = 0;  // func_flag
  std::uint16_t native_index = 0;
  std::uint8_t operator_precedence = 0;
  std::uint16_t rep_offset = 0;  // written only when flags has func_flag::kNet
  ObjRef super = 0;
  std::vector<PropertySpec> params{};  // kParm is added to each
  std::optional<PropertySpec> return_type{};  // kParm and kReturnParm are added
  std::vector<PropertySpec> locals{};
  AssembledScript script{};
};

struct StateSpec {
  std::string name{};
  ObjRef super = 0;
  bool auto_state = false;  // adds state_flag::kAuto
  std::uint32_t state_flags = 0;
  std::uint64_t probe_mask = 0;
  std::uint64_t ignore_mask = 0;
  std::uint16_t label_table_offset = 0;
  AssembledScript script{};
};

struct StructSpec {
  std::string name{};
  ObjRef super = 0;
  std::vector<PropertySpec> properties{};
  AssembledScript script{};
};

struct DependencySpec {
  ObjRef class_ = 0;
  std::uint32_t deep = 0;
  std::uint32_t script_text_crc = 0;
};

struct ClassSpec {
  std::string name{};
  ObjRef super = 0;  // the super class, or 0 for a root class
  std::uint32_t class_flags = 0;
  bool has_stack = true;  // class objects carry a state frame, as real ones do
  ObjRef within = 0;
  std::string config_name = "None";
  std::vector<DependencySpec> dependencies{};
  std::vector<std::int32_t> package_imports{};
  std::vector<std::int32_t> hide_categories{};
  std::uint64_t probe_mask = 0;
  std::uint64_t ignore_mask = 0;
  std::uint16_t label_table_offset = 0;
  std::uint32_t state_flags = 0;
  std::uint32_t line = 0;
  std::uint32_t text_pos = 0;
  AssembledScript script{};
  std::vector<TagSpec> defaults{};  // the tagged list after the class data
};

class ScriptPackageWriter {
 public:
  ScriptPackageWriter();

  PackageBuilder& builder() { return b_; }
  std::int32_t name(std::string_view text) { return b_.name(text); }
  std::int32_t none() const { return none_; }
  // An assembler that interns its name operands in this package.
  BytecodeAssembler assembler() { return BytecodeAssembler(&b_); }

  // Imports: a package (top-level), and a class or other object inside one.
  // Repeated requests give the same import.
  ObjRef import_package(std::string_view package);
  ObjRef import_class(std::string_view package, std::string_view class_name);
  ObjRef import_object(std::string_view package, std::string_view class_package,
                       std::string_view class_name, std::string_view object_name);

  ObjRef add_class(const ClassSpec& def);
  // Members of a class, state, struct or function (`owner`), chained in the
  // order added.
  ObjRef add_property(ObjRef owner, const PropertySpec& def);
  ObjRef add_function(ObjRef owner, const FunctionSpec& def);
  ObjRef add_state(ObjRef owner, const StateSpec& def);
  ObjRef add_struct(ObjRef owner, const StructSpec& def);
  ObjRef add_enum(ObjRef owner, std::string_view name, const std::vector<std::string>& values);
  ObjRef add_const(ObjRef owner, std::string_view name, std::string_view value);
  // Not chained: text buffers hang off their owner by outer only.
  ObjRef add_text_buffer(ObjRef owner, std::string_view name, std::uint32_t pos,
                         std::uint32_t top, std::string_view text);
  // A plain object of a class, its body a tagged property list.
  ObjRef add_object(ObjRef class_ref, ObjRef outer, std::string_view name,
                    const std::vector<TagSpec>& properties, std::uint32_t object_flags = 0);
  // Replaces a plain object's property list, for objects that refer to
  // each other.
  void set_object_properties(ObjRef object, const std::vector<TagSpec>& properties);

  // Replaces the bytecode of a class, state, function or struct added
  // earlier (for scripts that refer to members added after their owner).
  void set_script(ObjRef owner, AssembledScript script);
  void set_defaults(ObjRef cls, std::vector<TagSpec> defaults);
  // Appends to the class's default values, for a part of the game that
  // adds properties to a class another part declared.
  void add_defaults(ObjRef cls, const std::vector<TagSpec>& defaults);

  BuiltPackage build() const;

 private:
  enum class Kind { Class, State, Function, Struct, Property, Enum, Const, Other };
  struct Record {
    Kind kind = Kind::Other;
    ObjRef self = 0;
    std::vector<ObjRef> children{};  // chained members, in order
    // The declaration of a class, state, function, struct or property: one
    // at a time, so a record stays small to make and to move.
    std::variant<std::monostate, ClassSpec, StateSpec, FunctionSpec, StructSpec, PropertySpec> declaration{};
    std::int32_t own_name = 0;     // friendly name of structs
    std::int32_t extra_name = 0;   // a property's category, a class's config name
    std::vector<std::int32_t> enum_names{};
    std::string const_value{};

    // The declaration as the kind the record was made for.
    template <class T>
    T& as() {
      return std::get<T>(declaration);
    }
    template <class T>
    const T& as() const {
      return std::get<T>(declaration);
    }
  };

  ObjRef add_record(Record record, ObjRef class_ref, ObjRef outer, std::string_view name,
                    ObjRef super, std::uint32_t object_flags);
  Record& record_of(ObjRef ref);
  void chain(ObjRef owner, ObjRef member);
  ObjRef add_property_export(ObjRef owner, PropertySpec def, bool chained);
  // `next`: the member after this one in its owner's chain, 0 for none.
  ByteVec body_of(const Record& r, ObjRef next) const;

  PackageBuilder b_;
  std::vector<std::pair<ImportSpec, ObjRef>> imports_;  // to hand out one import per object
  std::int32_t none_ = 0;
  std::vector<Record> records_;  // one per export, by export index
};

// One native function: its name, native index (0: called by name only),
// operator precedence (0: not an operator), parameters and optional return
// type.
struct NativeDecl {
  std::string_view name;
  std::uint16_t native_index = 0;
  std::uint8_t operator_precedence = 0;
  std::vector<PropertySpec> params;
  std::optional<PropertySpec> return_type;
};

// Adds a native function declaration to a class or state.
ObjRef add_native(ScriptPackageWriter& writer, ObjRef owner, const NativeDecl& decl);

}  // namespace qv7::testing
