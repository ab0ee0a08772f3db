/*
 * Builds one package in memory through a ScriptPackageWriter: a class Sample with its members,
 * bytecode for one function and one state, and two objects outside the class. Refs returned by
 * earlier calls feed later ones, so a struct, enum or function is declared before the property
 * that refers to it. Bytecode is assembled after its owner exists, because it mentions parameters
 * and locals by ref, and is then attached with set_script. The package itself comes from the final
 * build().
 */
#include "support/sample_scripts.h"

#include "support/script_package.h"
#include "support/tag_writer.h"

namespace qv7::testing {

BuiltPackage script_sample_package() {
  ScriptPackageWriter w;
  const ObjRef object = w.import_class("Core", "Object");
  ClassSpec def;
  def.name = "Sample";
  def.super = object;
  def.config_name = "Game";
  def.dependencies = {{object, 0, 0x1234}};
  // The tags name their properties through the name table, not by ref, so these defaults can be
  // given before Health and Speed are declared. The data is the raw little-endian value.
  def.defaults = {{.name = w.name("Health"), .type = tag_type::kInt, .data = le_i32(100)},
                   {.name = w.name("Speed"), .type = tag_type::kFloat, .data = le_f32(2.5f)}};
  const ObjRef cls = w.add_class(def);

  const ObjRef pos = w.add_struct(cls, {.name = "Pos",
                                        .properties = {{.name = "X", .type = PropertyType::Float},
                                                       {.name = "Y", .type = PropertyType::Float}}});
  const ObjRef mode = w.add_enum(cls, "EMode", {"Walk", "Run", "Fly"});
  w.add_const(cls, "MaxSpeed", "600");
  const ObjRef health = w.add_property(cls, {.name = "Health", .type = PropertyType::Int});
  // The kNet flag is what gets rep_offset written; without it the 4 would be dropped from the
  // body.
  w.add_property(cls, {.name = "Speed", .type = PropertyType::Float, .flags = prop_flag::kNet, .rep_offset = 4});
  w.add_property(cls, {.name = "Mode", .type = PropertyType::Byte, .ref = mode});
  w.add_property(cls, {.name = "bAwake", .type = PropertyType::Bool});
  w.add_property(cls, {.name = "Tag", .type = PropertyType::Name});
  w.add_property(cls, {.name = "Title", .type = PropertyType::Str});
  w.add_property(cls, {.name = "Fixed", .type = PropertyType::String, .element_size = 16});
  w.add_property(cls, {.name = "Handle", .type = PropertyType::Pointer});
  w.add_property(cls, {.name = "Owner", .type = PropertyType::Object, .ref = object});
  w.add_property(cls, {.name = "Kind", .type = PropertyType::Class, .ref = object, .ref2 = cls});
  w.add_property(cls, {.name = "Scores", .type = PropertyType::Array,
                       .inner = {{.name = "Scores", .type = PropertyType::Int}}});
  // The inner spec becomes an export of its own, whose ref is stored in this property's ref, and
  // count is written after it. This count of 4 is separate from array_dim, which Where uses below.
  w.add_property(cls, {.name = "Slots", .type = PropertyType::FixedArray, .count = 4,
                       .inner = {{.name = "Slots", .type = PropertyType::Object, .ref = object}}});
  w.add_property(cls, {.name = "Lookup", .type = PropertyType::Map,
                       .inner = {{.name = "Key", .type = PropertyType::Name},
                                 {.name = "Value", .type = PropertyType::Int}}});
  const ObjRef where = w.add_property(cls, {.name = "Where", .type = PropertyType::Struct, .array_dim = 2,
                                            .ref = pos});

  const ObjRef add = w.add_function(cls, {.name = "Add",
                                          .flags = func_flag::kNative,
                                          .native_index = 0x1A0,
                                          .operator_precedence = 20,
                                          .params = {param("A", PropertyType::Int), param("B", PropertyType::Int)},
                                          .return_type = ret(PropertyType::Int)});
  const ObjRef on_done = w.add_property(cls, {.name = "OnDone", .type = PropertyType::Delegate, .ref = add});
  const ObjRef heal = w.add_function(cls, {.name = "Heal",
                                           .flags = func_flag::kNet,
                                           .rep_offset = 2,
                                           .params = {param("Amount", PropertyType::Int),
                                                      out_param("Total", PropertyType::Int)},
                                           .return_type = ret(PropertyType::Bool),
                                           .locals = {{.name = "Old", .type = PropertyType::Int}}});
  {
    BytecodeAssembler a = w.assembler();
    // Refs count up in the order add_function creates the exports: the function, its parameters,
    // the return value, its locals. With Heal at 30, Amount is 31, Total 32, ReturnValue 33 and
    // Old 34, hence the step from 2 to 4. Another parameter, or an inner property in one, would
    // shift these offsets.
    const ObjRef amount = heal + 1, total = heal + 2, old = heal + 4;
    auto skip = a.label();
    a.let().local(old).instance(health);
    // Native 0x97 receives Amount and 0. If it yields false, control passes over the assignment to
    // Health and lands on the one to Total, which both paths run. The label has no position yet;
    // bind(skip) gives it one.
    a.jump_if_not(skip).native(0x97).params({[&](auto& b) { b.local(amount); },
                                              [](auto& b) { b.int_zero(); }});
    a.let().instance(health).final_call(add).params({[&](auto& b) { b.instance(health); },
                                                     [&](auto& b) { b.local(amount); }});
    a.bind(skip).let().local(total).instance(health);
    a.discard().virtual_call("Touch").params({[](auto& b) { b.string_const("caf\xc3\xa9"); },
                                              [](auto& b) { b.unicode_string_const("\xe2\x82\xac"); }});
    a.let().struct_member(pos + 1).array_element().instance(where).int_one().float_const(1.5f);
    a.let_delegate().instance(on_done).delegate_value("Add");
    a.return_().bool_true();
    a.return_nothing();
    w.set_script(heal, a.finish());
  }
  const ObjRef idle = w.add_state(cls, {.name = "Idle", .auto_state = true, .probe_mask = ~0ull});
  {
    BytecodeAssembler a = w.assembler();
    auto begin = a.label(), loop = a.label();
    a.bind(begin).line_number(1);
    a.bind(loop).global_call("Sleep").params({[](auto& b) { b.float_const(0.25f); }});
    // The target is given as a name, not as an assembler label, so it has to match an entry of the
    // label table below.
    a.goto_label().name_const("Loop");
    a.stop();
    a.label_table({{w.name("Begin"), begin}, {w.name("Loop"), loop}}, w.none());
    w.set_script(idle, a.finish());
  }
  w.add_text_buffer(cls, "ScriptText", 0, 0, "class Sample extends Object;");
  // Health is 7 here against the class default of 100, so a reader that falls back to the default
  // can be told from one that reads the object's own value.
  w.add_object(cls, 0, "Sample0", {{.name = w.name("Health"), .type = tag_type::kInt, .data = le_i32(7)}});
  const ObjRef gone = w.add_object(w.import_class("Core", "Package"), 0, "Gone",
                                   {{.name = w.name("bDeleteMe"), .type = tag_type::kBool, .bool_value = true}});
  // A deleted object keeps a second list that fills its bytes exactly.
  const ByteVec extra = property_list({{.name = w.name("Tag"), .type = tag_type::kName, .data = {0}}}, w.none());
  // The reference is taken once the last export has been added and is used at once. The first list
  // already ends with None, so a reader that stops there leaves the appended bytes unread.
  ByteVec& body = w.builder().export_at(gone).body;
  body.insert(body.end(), extra.begin(), extra.end());
  return w.build();
}

}  // namespace qv7::testing
