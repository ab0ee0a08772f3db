/*
 * Declares a miniature Core and Engine through ScriptPackageWriter and can write both into a game
 * folder. core_library() returns its writer together with the refs of the class and structs it
 * made, and those refs mean something in that package alone. engine_library() therefore reaches
 * Object, Vector and Rotator by importing them by name. Native functions are kept as tables of
 * declarations, which add_native turns into functions of a class.
 */
#include "support/script_library.h"

#include "support/tag_writer.h"

namespace qv7::testing {
namespace {

PropertySpec field(std::string name, PropertyType type, ObjRef ref = 0) {
  return PropertySpec{.name = std::move(name), .type = type, .ref = ref};
}

}  // namespace

std::vector<NativeDecl> core_natives() {
  using T = PropertyType;
  // The columns are name, native index, operator precedence, parameters and return type. Plain
  // functions have precedence 0, and nullopt, as in Log, means that no ReturnValue property is
  // created.
  return {
      {"Log", 231, 0, {param("S", T::Str)}, std::nullopt},
      {"Len", 125, 0, {param("S", T::Str)}, ret(T::Int)},
      {"AndAnd_BoolBool", 130, 30, {param("A", T::Bool), param("B", T::Bool)}, ret(T::Bool)},
      {"OrOr_BoolBool", 132, 32, {param("A", T::Bool), param("B", T::Bool)}, ret(T::Bool)},
      {"Add_IntInt", 146, 20, {param("A", T::Int), param("B", T::Int)}, ret(T::Int)},
      {"Subtract_IntInt", 147, 20, {param("A", T::Int), param("B", T::Int)}, ret(T::Int)},
      {"EqualEqual_IntInt", 154, 24, {param("A", T::Int), param("B", T::Int)}, ret(T::Bool)},
  };
}

// The vector ref must belong to the package that receives these declarations: the struct's own
// export when they go into Core, an import of it when they go elsewhere.
std::vector<NativeDecl> interpreter_natives(ObjRef vector) {
  using T = PropertyType;
  // None of these indices occurs in core_natives(), so both tables can be added to one class
  // without two functions sharing an index.
  return {
      {"Not_PreBool", 129, 0, {param("A", T::Bool)}, ret(T::Bool)},
      {"Less_IntInt", 150, 24, {param("A", T::Int), param("B", T::Int)}, ret(T::Bool)},
      {"Multiply_IntInt", 144, 16, {param("A", T::Int), param("B", T::Int)}, ret(T::Int)},
      {"AddAdd_PreInt", 163, 0, {out_param("A", T::Int)}, ret(T::Int)},
      {"Add_FloatFloat", 174, 20, {param("A", T::Float), param("B", T::Float)}, ret(T::Float)},
      {"Concat_StrStr", 112, 40, {param("A", T::Str), param("B", T::Str)}, ret(T::Str)},
      {"Add_VectorVector", 215, 20,
       {param("A", T::Struct, vector), param("B", T::Struct, vector)}, ret(T::Struct, vector)},
      {"Multiply_VectorFloat", 212, 16, {param("A", T::Struct, vector), param("B", T::Float)},
       ret(T::Struct, vector)},
      {"VSize", 225, 0, {param("A", T::Struct, vector)}, ret(T::Float)},
  };
}

CoreLibrary core_library() {
  using T = PropertyType;
  CoreLibrary lib;
  ScriptPackageWriter& w = lib.writer;
  // Object has no super and comes first, because its ref is needed at once: Outer and Class refer
  // to Object itself.
  lib.object = w.add_class({.name = "Object"});
  w.add_property(lib.object, field("Outer", T::Object, lib.object));
  w.add_property(lib.object, field("Name", T::Name));
  w.add_property(lib.object, field("Class", T::Class, lib.object));

  // Vector has to precede Plane, which takes it as super, and Box, whose Min and Max are of this
  // type.
  lib.vector = w.add_struct(lib.object, {.name = "Vector",
                                         .properties = {field("X", T::Float), field("Y", T::Float),
                                                        field("Z", T::Float)}});
  lib.rotator = w.add_struct(lib.object, {.name = "Rotator",
                                          .properties = {field("Pitch", T::Int),
                                                         field("Yaw", T::Int),
                                                         field("Roll", T::Int)}});
  // The member chain keeps the order given here, so sorting the fields to R, G, B, A would change
  // what a reader derives from it.
  lib.color = w.add_struct(lib.object, {.name = "Color",
                                        .properties = {field("B", T::Byte), field("G", T::Byte),
                                                       field("R", T::Byte), field("A", T::Byte)}});
  // Only W is listed, since X, Y and Z come through the super struct; repeating them would declare
  // them twice.
  lib.plane = w.add_struct(lib.object,
                           {.name = "Plane", .super = lib.vector, .properties = {field("W", T::Float)}});
  lib.box = w.add_struct(lib.object, {.name = "Box",
                                      .properties = {field("Min", T::Struct, lib.vector),
                                                     field("Max", T::Struct, lib.vector),
                                                     field("IsValid", T::Byte)}});
  // The natives join the end of Object's member chain, behind the properties and structs. Members
  // that a caller adds later follow them.
  for (const NativeDecl& decl : core_natives()) add_native(w, lib.object, decl);
  return lib;
}

ObjRef import_core_object(ScriptPackageWriter& writer) {
  return writer.import_class("Core", "Object");
}

ObjRef import_core_struct(ScriptPackageWriter& writer, std::string_view struct_name) {
  const ObjRef object = import_core_object(writer);
  PackageBuilder& b = writer.builder();
  // The outer is the Object class and not the Core package, which gives the path
  // Core.Object.Vector. import_object() hangs a class or object directly on its package, so this
  // call goes straight to the builder. The writer's own import list does not learn of the entry
  // and cannot match a second request for the same struct.
  return b.add_import({.class_package = b.name("Core"),
                       .class_name = b.name("Struct"),
                       .outer = object,
                       .name = b.name(struct_name)});
}

EngineLibrary engine_library() {
  using T = PropertyType;
  EngineLibrary lib;
  ScriptPackageWriter& w = lib.writer;
  const ObjRef object = import_core_object(w);
  const ObjRef vector = import_core_struct(w, "Vector");
  const ObjRef rotator = import_core_struct(w, "Rotator");
  lib.actor = w.add_class({.name = "Actor", .super = object});
  w.add_property(lib.actor, field("Owner", T::Object, lib.actor));
  w.add_property(lib.actor, field("Tag", T::Name));
  w.add_property(lib.actor, field("Location", T::Struct, vector));
  w.add_property(lib.actor, field("Rotation", T::Struct, rotator));
  w.add_property(lib.actor, field("DrawScale", T::Float));
  w.add_property(lib.actor, field("bHidden", T::Bool));
  w.add_property(lib.actor, field("Physics", T::Byte));
  add_native(w, lib.actor, {"Destroy", 279, 0, {}, ret(T::Bool)});
  w.add_function(lib.actor, {.name = "Tick", .params = {param("DeltaTime", T::Float)}});
  // The tag is tied to the property by its name, so the two spellings must agree. set_defaults
  // replaces the whole list; a caller that wants to keep this value while adding others uses
  // add_defaults.
  w.set_defaults(lib.actor, {TagSpec{.name = w.name("DrawScale"),
                                     .type = tag_type::kFloat,
                                     .data = le_f32(1.0f)}});
  return lib;
}

// Both libraries are made afresh here, so members added to some other writer do not appear. A test
// with additions builds and writes its own packages instead.
void write_standard_library(const GameFolderBuilder& game) {
  game.package("System/Core.u", core_library().writer.build().bytes);
  game.package("System/Engine.u", engine_library().writer.build().bytes);
}

}  // namespace qv7::testing
