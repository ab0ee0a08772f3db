/*
 * Checks how script bytecode compiles into IR statements, mostly by comparing the debug text of
 * nodes with expected strings. A small package is assembled in memory, a test writes bytecode into
 * one of its functions or states, and the fixture's load() builds the package, opens it beside the
 * standard library and compiles the function. References go in as package refs and come out as
 * slots, entry indices or interned names, so many expected strings can only be built after load().
 * Other tests bypass the package and hand tokens or IR nodes straight to the compiler and the tree
 * helpers.
 */
#include "script/compile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "class_db_fixture.h"
#include "script/class_loading.h"
#include "support/bytecode_assembler.h"
#include "support/script_library.h"

namespace qv7::script::test {
namespace {

using package::ObjRef;
using testing::BytecodeAssembler;
using testing::PropertySpec;
using testing::PropertyType;
using testing::ScriptPackageWriter;
using T = PropertyType;

// A reference that names nothing in the package.
constexpr ObjRef kNowhere = package::export_ref(9999);

// Package "Pkg": class Thing (a subclass of Core's Object) with a few
// properties, a struct Pair, a delegate property, the function
// Body(X, Y, D) with a local L whose bytecode each test writes, a function
// Fire, a native Dup that repeats a Core native index, and a state Idle.
struct ThingPackage {
  ScriptPackageWriter w;
  // These start at 0, the reference that names no object, until the constructor fills them in.
  // Tests also pass a literal 0 when they want an empty reference.
  ObjRef object = 0, thing = 0, pair = 0, pair_b = 0, health = 0, items = 0, on_hit = 0;
  ObjRef body = 0, x = 0, y = 0, d = 0, l = 0, fire = 0, idle = 0, outer = 0, vector = 0;
  ObjRef missing_class = 0, sound = 0, thing_elsewhere = 0;

  // Builds the declarations only; scripts are attached later by load(). A declaration has to come
  // after whatever it refers to, since each add call takes the ObjRef returned by an earlier one:
  // Fire precedes OnHit and the parameter D because both name it as their delegate signature.
  ThingPackage() {
    object = testing::import_core_object(w);
    vector = testing::import_core_struct(w, "Vector");
    testing::PackageBuilder& b = w.builder();
    // An import whose outer is itself the Object import, so finding the property means resolving
    // the class first and then looking up Outer inside it.
    outer = b.add_import({.class_package = b.name("Core"), .class_name = b.name("ObjectProperty"),
                          .outer = object, .name = b.name("Outer")});
    // Core exists but has no such class, so casts to this import must end up with no class at all.
    // Compare the next two imports, which also fail to resolve through a package yet still yield a
    // class.
    missing_class = w.import_class("Core", "NoSuchClass");
    sound = w.import_class("Core", "Sound");  // intrinsic: no package defines it
    // The package is absent but the class name matches the real Thing, which lets a test see the
    // lookup fall back from the import path to the bare name.
    thing_elsewhere = w.import_class("NoSuchPackage", "Thing");
    thing = w.add_class({.name = "Thing", .super = object});
    health = w.add_property(thing, {.name = "Health", .type = T::Int});
    // The array's element type is described by an inner property, which here carries the same name
    // as the array itself.
    items = w.add_property(thing, {.name = "Items", .type = T::Array,
                                   .inner = {PropertySpec{.name = "Items", .type = T::Int}}});
    pair = w.add_struct(thing, {.name = "Pair"});
    w.add_property(pair, {.name = "A", .type = T::Int});
    // B is the second member of Pair, after A in slot 0, which is why a member access through this
    // reference prints as StructMember(1, ...).
    pair_b = w.add_property(pair, {.name = "B", .type = T::Int});
    fire = w.add_function(thing, {.name = "Fire"});
    on_hit = w.add_property(thing, {.name = "OnHit", .type = T::Delegate, .ref = fire});
    body = w.add_function(thing, {.name = "Body"});
    // The order of these four declarations fixes the slot numbers that the expected strings use: X
    // is Local(0), Y is Local(1), D is Local(2) and L is Local(3). Inserting a parameter or local
    // before any of them renumbers the ones after it.
    x = w.add_property(body, testing::param("X", T::Int));
    y = w.add_property(body, testing::param("Y", T::Int));
    d = w.add_property(body, testing::param("D", T::Delegate, fire));
    l = w.add_property(body, {.name = "L", .type = T::Int});
    // Index 146 already belongs to Add_IntInt in Core's Object, so this second declaration shows
    // which one the native index map keeps. ByName below uses index 0 and must stay out of that
    // map.
    testing::add_native(w, thing, {.name = "Dup", .native_index = 146, .params = {}, .return_type = {}});
    testing::add_native(w, thing, {.name = "ByName", .native_index = 0, .params = {}, .return_type = {}});
    idle = w.add_state(thing, {.name = "Idle"});
  }
};

// GoogleTest constructs a new fixture for each test, so every test gets its own package writer,
// database and native map, and no interned name or compiled code carries over from one test to the
// next. A test calls load() once, before using thing, natives, body_entry or code.
class Compile : public ::testing::Test {
 public:
  // Writes Body's (and optionally Idle's) bytecode, loads everything and
  // compiles Body.
  void load(const std::function<void(BytecodeAssembler&)>& write_body,
            const std::function<void(BytecodeAssembler&)>& write_state = nullptr) {
    // The scripts must be in the writer before build() produces the package below. The callbacks
    // run right here, so they may use pkg references and package names but nothing that depends on
    // the opened database.
    BytecodeAssembler a = pkg.w.assembler();
    write_body(a);
    pkg.w.set_script(pkg.body, a.finish());
    if (write_state) {
      BytecodeAssembler s = pkg.w.assembler();
      write_state(s);
      pkg.w.set_script(pkg.idle, s.finish());
    }
    // The standard library supplies Core's Object, Vector and Add_IntInt, which Pkg imports or is
    // compared against. Both it and Pkg are added before open().
    game.add_standard_library();
    game.add("System/Pkg.u", pkg.w.build());
    ClassDb& db = game.open();
    // The exports are indexed before the native map is built and before Body is looked up among
    // the functions of Thing.
    index_all_exports(db);
    thing = game.cls("Thing");
    natives = build_native_index_map(db);
    body_entry = member_entry(db.entry(thing).functions, "Body");
    code = compile_entry(db, natives, body_entry);
  }
  // Looks a member up by interned name. ADD_FAILURE marks the test as failed without leaving the
  // function, which a fatal ASSERT could not do here because it needs a void return type. The
  // caller then goes on with entry 0, so later mismatches in the same test may only be a
  // consequence of this one.
  EntryIndex member_entry(const NameIndexMap& map, const std::string& name) {
    const auto found = map.find(game.db().intern_name(name));
    if (found == map.end()) {
      ADD_FAILURE() << "no member " << name;
      return 0;
    }
    return found->second;
  }
  // The lookup starts from Thing but also reaches inherited properties: the Outer case uses it for
  // a property declared in Core's Object.
  std::size_t slot(const std::string& name) { return game.property(thing, name).slot; }
  // This is the database's index for the name, the number debug text prints inside Name(...). It
  // is a different numbering from pkg.w.name(), which gives the index stored in the package's
  // bytecode.
  std::uint32_t name(const std::string& text) { return game.db().intern_name(text).index; }
  std::uint32_t function(EntryIndex cls, const std::string& name) {
    return member_entry(game.db().entry(cls).functions, name);
  }
  std::vector<std::string> statement_texts() const {
    std::vector<std::string> out;
    for (const IrNode& n : code->statements) out.push_back(debug_text(n));
    return out;
  }

  ThingPackage pkg;
  GameDb game;
  EntryIndex thing = 0;
  EntryIndex body_entry = 0;
  // Kept in the fixture because tests pass it again when they compile a state, another function or
  // single tokens.
  NativeIndexMap natives;
  SharedCode code;
};

using Emit = std::function<void(BytecodeAssembler&, ThingPackage&)>;

// Every statement form, one top-level statement each. The expected texts
// are filled in once the database is loaded.
TEST_F(Compile, EveryTokenForm) {
  struct Case {
    // Must write exactly one top-level statement. Case i is compared with statement i, so an
    // emitter that wrote two, or none, would shift the cases after it and break the count check.
    Emit emit;
    // A function rather than a string, because slots, entry indices and name indices are known
    // only after load() has run, while the emitters have to run during it.
    std::function<std::string(Compile&)> expected;
  };
  // Wraps an expected string that needs no lookup. The inner lambda copies the string, so it stays
  // valid after this call returns.
  auto text = [](std::string s) { return [s](Compile&) { return s; }; };
  const std::vector<Case> cases = {
      // Variables, resolved to slots.
      {[](auto& a, auto& p) { a.local(p.y); }, text("Local(1)")},
      {[](auto& a, auto& p) { a.local(p.l); }, text("Local(3)")},
      {[](auto& a, auto& p) { a.instance(p.health); },
       [](Compile& t) { return fmt::format("Instance({})", t.slot("Health")); }},
      {[](auto& a, auto& p) { a.op(0x03).obj(p.health); },
       [](Compile& t) { return fmt::format("Instance({})", t.slot("Health")); }},
      {[](auto& a, auto& p) { a.op(0x29).obj(p.items); },
       [](Compile& t) { return fmt::format("Instance({})", t.slot("Items")); }},
      {[](auto& a, auto& p) { a.default_var(p.health); },
       [](Compile& t) { return fmt::format("Default({})", t.slot("Health")); }},
      // A property of Core's Object, named through an import chain.
      {[](auto& a, auto& p) { a.instance(p.outer); },
       [](Compile& t) { return fmt::format("Instance({})", t.slot("Outer")); }},
      // Unresolvable references remember their opcode.
      {[](auto& a, auto&) { a.local(kNowhere); }, text("Unsupported(0)")},
      {[](auto& a, auto&) { a.instance(kNowhere); }, text("Unsupported(1)")},
      {[](auto& a, auto&) { a.default_var(kNowhere); }, text("Unsupported(2)")},
      {[](auto& a, auto&) { a.op(0x29).obj(0); }, text("Unsupported(41)")},
      // A reference to something that is no property of its owner.
      {[](auto& a, auto& p) { a.instance(p.fire); }, text("Unsupported(1)")},
      // Statements.
      {[](auto& a, auto&) { a.return_().int_const(5); }, text("Return(Const(Int(5)))")},
      {[](auto& a, auto&) { a.return_nothing(); }, text("ReturnNothing")},
      {[](auto& a, auto& p) { a.switch_(4).local(p.x); }, text("Switch(Local(0))")},
      {[](auto& a, auto&) { a.stop(); }, text("Stop")},
      {[](auto& a, auto&) { a.assert_(77).bool_true(); }, text("Assert(77, Const(Bool(true)))")},
      {[](auto& a, auto&) { a.nothing(); }, text("Nothing")},
      {[](auto& a, auto&) { a.line_number(12); }, text("Nothing")},
      {[](auto& a, auto&) { a.goto_label().name_const("Begin"); },
       [](Compile& t) { return fmt::format("GotoLabel(Const(Name(Name({}))))", t.name("Begin")); }},
      {[](auto& a, auto& p) { a.discard().local(p.x); }, text("Discard(Local(0))")},
      {[](auto& a, auto& p) { a.let().local(p.x).int_one(); }, text("Let(Local(0), Const(Int(1)))")},
      {[](auto& a, auto& p) { a.let_bool().local(p.x).bool_false(); },
       text("Let(Local(0), Const(Bool(false)))")},
      {[](auto& a, auto& p) { a.let_delegate().local(p.d).delegate_value("Fire"); },
       [](Compile& t) { return fmt::format("Let(Local(2), DelegateValue(Name({})))", t.name("Fire")); }},
      {[](auto& a, auto&) { a.end_parms(); }, text("EndParms")},
      {[](auto& a, auto&) { a.self(); }, text("SelfObj")},
      {[](auto& a, auto&) { a.iterator_pop(); }, text("IteratorPop")},
      {[](auto& a, auto&) { a.iterator_next(); }, text("IteratorNext")},
      // Wrappers compile to what they wrap.
      {[](auto& a, auto& p) { a.skip(5).local(p.x); }, text("Local(0)")},
      {[](auto& a, auto& p) { a.bool_var().local(p.y); }, text("Local(1)")},
      // Member access and arrays.
      {[](auto& a, auto& p) {
         // The two zeros between the object and the member are operands of the bytecode form and
         // leave no trace in the IR text, which shows only the two sub-expressions.
         a.context([](BytecodeAssembler& s) { s.self(); }, 0, 0,
                   [&](BytecodeAssembler& s) { s.instance(p.health); });
       },
       [](Compile& t) { return fmt::format("Context(SelfObj, Instance({}))", t.slot("Health")); }},
      {[](auto& a, auto&) {
         a.class_context([](BytecodeAssembler& s) { s.no_object(); }, 0, 0,
                         [](BytecodeAssembler& s) { s.nothing(); });
       },
       text("ClassContext(Const(Object(None)), Nothing)")},
      {[](auto& a, auto& p) { a.array_element().int_one().instance(p.health); },
       [](Compile& t) { return fmt::format("ArrayElement(Const(Int(1)), Instance({}))", t.slot("Health")); }},
      {[](auto& a, auto& p) { a.dyn_array_element().int_zero().instance(p.items); },
       [](Compile& t) {
         // The index comes first and the array second, the same order in which the operands were
         // emitted. Insert and remove below put the array first instead.
         return fmt::format("DynArrayElement(Const(Int(0)), Instance({}))", t.slot("Items"));
       }},
      {[](auto& a, auto& p) { a.dyn_array_length().instance(p.items); },
       [](Compile& t) { return fmt::format("DynArrayLength(Instance({}))", t.slot("Items")); }},
      {[](auto& a, auto& p) { a.dyn_array_insert().instance(p.items).int_zero().int_one(); },
       [](Compile& t) {
         return fmt::format("DynArrayInsert(Instance({}), Const(Int(0)), Const(Int(1)))",
                            t.slot("Items"));
       }},
      {[](auto& a, auto& p) { a.dyn_array_remove().instance(p.items).int_one().int_zero(); },
       [](Compile& t) {
         return fmt::format("DynArrayRemove(Instance({}), Const(Int(1)), Const(Int(0)))",
                            t.slot("Items"));
       }},
      {[](auto& a, auto& p) { a.struct_member(p.pair_b).local(p.x); }, text("StructMember(1, Local(0))")},
      {[](auto& a, auto& p) { a.struct_member(kNowhere).local(p.x); }, text("Unsupported(54)")},
      {[](auto& a, auto& p) { a.struct_eq(p.vector).local(p.x).local(p.y); },
       text("StructCmp(true, Local(0), Local(1))")},
      {[](auto& a, auto& p) { a.struct_ne(p.vector).local(p.x).local(p.y); },
       text("StructCmp(false, Local(0), Local(1))")},
      // Casts.
      {[](auto& a, auto& p) { a.primitive_cast(83).local(p.x); }, text("Cast(83, Local(0))")},
      {[](auto& a, auto& p) { a.dynamic_cast_(p.thing).local(p.x); },
       [](Compile& t) { return fmt::format("DynamicCast(Some(StructId({})), Local(0))", t.thing); }},
      {[](auto& a, auto& p) { a.metacast(p.thing).self(); },
       [](Compile& t) { return fmt::format("MetaCast(Some(StructId({})), SelfObj)", t.thing); }},
      {[](auto& a, auto& p) { a.dynamic_cast_(p.missing_class).local(p.x); },
       text("DynamicCast(None, Local(0))")},
      {[](auto& a, auto& p) { a.metacast(0).local(p.x); }, text("MetaCast(None, Local(0))")},
      // References that do not resolve through the packages fall back to
      // the class of that name, made up for an intrinsic class.
      {[](auto& a, auto& p) { a.dynamic_cast_(p.thing_elsewhere).self(); },
       [](Compile& t) { return fmt::format("DynamicCast(Some(StructId({})), SelfObj)", t.thing); }},
      {[](auto& a, auto& p) { a.dynamic_cast_(p.sound).self(); },
       [](Compile& t) {
         // This runs after compilation, so it can also check the opposite case: the cast to Core's
         // NoSuchClass must not have made up a class of that name. If Sound is not found, the
         // expectation has already failed and value_or(0) merely lets the text be built.
         const std::optional<EntryIndex> sound = t.game.db().resolve_class("Sound");
         EXPECT_TRUE(sound && !t.game.db().find_class_by_name("NoSuchClass"));
         return fmt::format("DynamicCast(Some(StructId({})), SelfObj)", sound.value_or(0));
       }},
      // Creation keeps every argument, end-of-parameters markers included.
      {[](auto& a, auto&) { a.new_().nothing().no_object().end_parms().int_one(); },
       text("New([Nothing, Const(Object(None)), EndParms, Const(Int(1))])")},
      // Calls drop the end-of-parameters marker.
      {[](auto& a, auto& p) {
         // A virtual call keeps only the function's name, so the text holds a name index. The
         // final call further down is bound to one function and prints that function's entry
         // index.
         a.virtual_call("Fire").params({[&](BytecodeAssembler& s) { s.local(p.x); }});
       },
       [](Compile& t) { return fmt::format("Virtual(Name({}), [Local(0)])", t.name("Fire")); }},
      {[](auto& a, auto&) { a.global_call("Fire").params({}); },
       [](Compile& t) { return fmt::format("Global(Name({}), [])", t.name("Fire")); }},
      {[](auto& a, auto& p) {
         a.final_call(p.fire).params({[](BytecodeAssembler& s) { s.int_one(); }});
       },
       [](Compile& t) {
         return fmt::format("Final(StructId({}), [Const(Int(1))])", t.function(t.thing, "Fire"));
       }},
      {[](auto& a, auto& p) {
         // Without a target function the whole call collapses to its opcode, 0x1C = 28, and the
         // argument disappears with it. A delegate call with an unresolvable property behaves
         // differently: the call and its arguments survive.
         a.final_call(kNowhere).params({[&](BytecodeAssembler& s) { s.local(p.x); }});
       },
       text("Unsupported(28)")},
      {[](auto& a, auto& p) {
         a.native(146).params({[&](BytecodeAssembler& s) { s.local(p.x); },
                               [&](BytecodeAssembler& s) { s.local(p.y); }});
       },
       [](Compile& t) {
         // Thing's Dup claims 146 as well, so this expectation also fails if the later declaration
         // replaces the one in Core. The extended native after it, 0x105 = 261, has no declaration
         // and therefore prints None but keeps its number.
         const EntryIndex core_object = t.game.cls("Object");
         return fmt::format("Native(146, Some(StructId({})), [Local(0), Local(1)])",
                            t.function(core_object, "Add_IntInt"));
       }},
      {[](auto& a, auto&) { a.native_extended(0x105).params({}); }, text("Native(261, None, [])")},
      {[](auto& a, auto& p) {
         a.delegate_call(p.on_hit, "Fire").params({[](BytecodeAssembler& s) { s.int_zero(); }});
       },
       [](Compile& t) {
         // OnHit is a property of Thing and so becomes an Instance slot. In the next case the
         // delegate is Body's parameter D, which becomes Local(2) through the same call form.
         return fmt::format("DelegateCall(Instance({}), Name({}), [Const(Int(0))])",
                            t.slot("OnHit"), t.name("Fire"));
       }},
      {[](auto& a, auto& p) { a.delegate_call(p.d, "Fire").params({}); },
       [](Compile& t) { return fmt::format("DelegateCall(Local(2), Name({}), [])", t.name("Fire")); }},
      {[](auto& a, auto&) { a.delegate_call(kNowhere, "Fire").params({}); },
       [](Compile& t) {
         // Only the delegate expression becomes Unsupported, with opcode 0x43 = 67. The call node
         // around it still carries the name and the argument list.
         return fmt::format("DelegateCall(Unsupported(67), Name({}), [])", t.name("Fire"));
       }},
      {[](auto& a, auto&) { a.delegate_value("Fire"); },
       [](Compile& t) { return fmt::format("DelegateValue(Name({}))", t.name("Fire")); }},
      // Constants.
      {[](auto& a, auto&) { a.int_const(-7); }, text("Const(Int(-7))")},
      {[](auto& a, auto&) { a.float_const(1.5f); }, text("Const(Float(1.5))")},
      {[](auto& a, auto&) { a.string_const("Hi\xc3\xa9"); }, text("Const(Str(\"Hi\xc3\xa9\"))")},
      {[](auto& a, auto&) { a.unicode_string_const("Yo"); }, text("Const(Str(\"Yo\"))")},
      {[](auto& a, auto&) { a.name_const("Fire"); },
       [](Compile& t) { return fmt::format("Const(Name(Name({})))", t.name("Fire")); }},
      {[](auto& a, auto&) { a.rotator_const(1, -2, 3); },
       text("Const(Struct([Int(1), Int(-2), Int(3)]))")},
      {[](auto& a, auto&) { a.vector_const(1, 0.5f, -2); },
       text("Const(Struct([Float(1.0), Float(0.5), Float(-2.0)]))")},
      {[](auto& a, auto&) { a.byte_const(7); }, text("Const(Byte(7))")},
      {[](auto& a, auto&) { a.int_zero(); }, text("Const(Int(0))")},
      {[](auto& a, auto&) { a.int_one(); }, text("Const(Int(1))")},
      {[](auto& a, auto&) { a.bool_true(); }, text("Const(Bool(true))")},
      {[](auto& a, auto&) { a.bool_false(); }, text("Const(Bool(false))")},
      {[](auto& a, auto&) { a.no_object(); }, text("Const(Object(None))")},
      {[](auto& a, auto&) { a.int_const_byte(200); }, text("Const(Int(200))")},
      {[](auto& a, auto&) { a.object_const(0); }, text("Const(Object(None))")},
      {[](auto& a, auto& p) { a.object_const(p.thing); },
       [](Compile& t) {
         // An object constant holds a database-wide object id, obtained from the pair of loaded
         // package and package reference. A reference of 0, as in the case before, gives None.
         const std::optional<ObjId> id = t.game.db().object_for_ref(t.game.load("Pkg"), t.pkg.thing);
         return fmt::format("Const(Object(Some(ObjId({}))))", id ? id->index : 0);
       }},
      // Opcodes the runtime does not execute.
      {[](auto& a, auto&) { a.op(0x35).f32(1).f32(2); }, text("Unsupported(53)")},
      {[](auto& a, auto&) { a.op(0x3B).nothing().nothing().nothing(); }, text("Unsupported(59)")},
      {[](auto& a, auto&) { a.op(0x3F); }, text("Unsupported(63)")},
      {[](auto& a, auto&) { a.op(0x42).i32(1).i32(2).i32(3).u8(4); }, text("Unsupported(66)")},
  };

  // All cases share one script, so each statement must consume exactly its own operands, including
  // the opcodes reported as Unsupported. One operand read too few or too many would make the
  // following statements start at the wrong byte.
  load([&](BytecodeAssembler& a) {
    for (const Case& c : cases) c.emit(a, pkg);
  });
  const std::vector<std::string> got = statement_texts();
  // Fatal on purpose: the loop below indexes got by case number and would read past its end if
  // statements were lost.
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(got[i], cases[i].expected(*this)) << "statement " << i;
  }
  // Offsets follow the tokens, and the offset map inverts them.
  ASSERT_EQ(code->offsets.size(), code->statements.size());
  // Offsets and statement indices must convert both ways, since jumps and labels are given as byte
  // offsets in the bytecode but as statement indices in the IR. at() throws when a statement's
  // offset has no entry in the map.
  for (std::size_t i = 0; i < code->offsets.size(); ++i) {
    EXPECT_EQ(code->offset_map.at(code->offsets[i]), i);
  }
}

TEST_F(Compile, JumpTargetsBecomeStatementIndices) {
  load([&](BytecodeAssembler& a) {
    // Labels are created before they are bound, so a jump can name a position that has not been
    // written yet.
    auto third = a.label();
    auto next_case = a.label();
    auto end = a.label();
    a.jump(third);                              // 0
    // Written with a raw opcode and operand so that the target can be an arbitrary number instead
    // of a bound label. Statement 0 covers bytes 0 to 2, so offset 1 is not the start of any
    // statement.
    a.op(0x07).u16(std::uint16_t{1}).bool_true();              // 1: offset 1 is inside statement 0
    a.bind(third).nothing();                    // 2
    a.case_(next_case).int_one();               // 3
    a.bind(next_case).default_case();           // 4
    a.iterator([](BytecodeAssembler& s) { s.nothing(); }, third);  // 5
    a.op(0x06).u16(std::uint16_t{1000});                       // 6: past the end
    a.jump(end);                                // 7: just past the last statement
    a.bind(end);
  });
  const std::string end_of_code = std::to_string(kNoTarget);
  // There are eight statements, so index 8 means the end of the code. Three different targets
  // arrive there: offset 1 inside a statement, offset 1000 beyond the code, and offset 25 exactly
  // at its end. Targets that start a statement map to it, such as offset 7 to statement 2 for both
  // the first jump and the iterator.
  EXPECT_EQ(statement_texts(), (std::vector<std::string>{
                                   "Jump(2)",
                                   "JumpIfNot(8, Const(Bool(true)))",
                                   "Nothing",
                                   "Case(4, Some(Const(Int(1))))",
                                   "Case(" + end_of_code + ", None)",
                                   "Iterator(Nothing, 2)",
                                   "Jump(8)",
                                   "Jump(8)",
                               }));
  EXPECT_TRUE(code->statements[4].as<ir::Case>().is_default());
  // Each offset is the previous one plus that statement's size. The jump takes 3 bytes (opcode and
  // 16-bit target), so statement 1 starts at 3; the conditional jump adds a one-byte condition for
  // 4, giving 7; the single-byte Nothing gives 8.
  EXPECT_EQ(code->offsets, (std::vector<std::uint32_t>{0, 3, 7, 8, 12, 15, 19, 22}));
}

TEST_F(Compile, StateLabelsMapToStatements) {
  load([](BytecodeAssembler& a) { a.return_nothing(); },
       [&](BytecodeAssembler& a) {
         auto first = a.label();
         auto second = a.label();
         auto mid = a.label();
         auto end = a.label();
         // The package's own index for Begin, used for two table entries so that the same label
         // occurs twice with different targets.
         const std::int32_t begin = pkg.w.name("Begin");
         a.label_table({{begin, first}, {pkg.w.name("Other"), mid}, {begin, second},
                        {pkg.w.name("Finish"), end}},
                       pkg.w.none());                  // 0
         a.bind(first).nothing();                      // 1
         // Binding mid between the opcode and its operand places that label one byte into the
         // statement, at 43 when the statement starts at 42. The jump itself targets first, at 41,
         // which is statement 1.
         a.bind(second).op(0x07).bind(mid).u16(first).bool_true();  // 2
         a.stop();                                     // 3
         a.bind(end);
       });
  const EntryIndex idle = member_entry(game.db().entry(thing).states, "Idle");
  // load() compiles Body alone, so the state's code is compiled here, through the same entry point
  // that functions use.
  const SharedCode state = compile_entry(game.db(), natives, idle);
  ASSERT_EQ(state->size(), 4u);
  // The table node keeps raw byte offsets and both Begin entries in their written order; only the
  // separate labels map is resolved to statements. The statements start at 0, 41, 42 and 46, and
  // the one-byte Stop puts the end at 47. The names are database indices, already translated from
  // the package's.
  EXPECT_EQ(debug_text(state->statements[0]),
            fmt::format("LabelTable([(Name({0}), 41), (Name({1}), 43), (Name({0}), 42), (Name({2}), 47)])",
                        name("Begin"), name("Other"), name("Finish")));
  EXPECT_EQ(debug_text(state->statements[2]), "JumpIfNot(1, Const(Bool(true)))");
  // The later Begin wins; offsets inside or past the code end it.
  EXPECT_EQ(state->labels.size(), 3u);
  EXPECT_EQ(state->labels.at(Name{name("Begin")}), 2u);
  // Offset 43 lies inside statement 2 and offset 47 is the end of the code, so both become 4, the
  // statement count.
  EXPECT_EQ(state->labels.at(Name{name("Other")}), 4u);
  EXPECT_EQ(state->labels.at(Name{name("Finish")}), 4u);
}

TEST_F(Compile, EmptyBodiesAndTheSharedCache) {
  load([](BytecodeAssembler& a) { a.return_nothing(); });
  // Fire was declared without a script, and it still compiles to a valid, empty code object rather
  // than a null pointer.
  const EntryIndex fire = function(thing, "Fire");
  const SharedCode empty = compile_entry(game.db(), natives, fire);
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_TRUE(empty->offset_map.empty());
  EXPECT_TRUE(empty->labels.empty());

  CompiledCodeCache cache;
  // find() only looks: it returns null for an entry not compiled through this cache, even though
  // load() has already compiled the same function directly. get() compiles on the first request,
  // and later calls must return the very same object, which is why raw pointers are compared.
  EXPECT_EQ(cache.find(body_entry), nullptr);
  const SharedCode first = cache.get(game.db(), natives, body_entry);
  const SharedCode again = cache.get(game.db(), natives, body_entry);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(cache.find(body_entry).get(), first.get());
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(debug_text(first->statements.at(0)), "ReturnNothing");
}

// Operands a decoded script always has are missing or of another kind in
// these hand-made tokens; each takes its stated default.
TEST_F(Compile, MissingOperandsAndOddTokens) {
  load([](BytecodeAssembler& a) { a.return_nothing(); });
  using package::Token;
  namespace operand = package::operand;
  // Builds a token directly, without going through the bytecode decoder, so that operand lists and
  // argument lists can be too short or hold the wrong kind.
  auto tok = [](std::uint8_t op, std::vector<package::Operand> operands = {},
                std::vector<Token> args = {}, std::optional<std::uint16_t> native = {}) {
    return Token{op, native, 0, std::move(operands), std::move(args)};
  };
  const Token self = tok(0x17);
  const Token end = tok(0x16);
  const EntryIndex add_int = function(game.cls("Object"), "Add_IntInt");
  struct Row {
    Token token;
    std::string expected;
  };
  // A wrong operand kind counts as absent: the integer constant given a float yields 0, and the
  // jump given a 32-bit operand yields target 0. Absent arguments become Nothing. The cast and the
  // delegate value have no default and turn into Unsupported with their opcode, 0x39 = 57 and 0x44
  // = 68. The struct constant judges each component by itself, so an integer and a float are both
  // kept while the byte between them becomes Empty.
  const std::vector<Row> rows = {
      {tok(0x0F, {}, {self}), "Let(SelfObj, Nothing)"},
      {tok(0x0F), "Let(Nothing, Nothing)"},
      {tok(0x04), "Return(Nothing)"},
      {tok(0x18), "Nothing"},
      {tok(0x39), "Unsupported(57)"},
      {tok(0x39, {operand::U16{83}}, {self}), "Unsupported(57)"},
      {tok(0x44), "Unsupported(68)"},
      {tok(0x44, {operand::U8{1}}), "Unsupported(68)"},
      {tok(0x43, {operand::Obj{kNowhere}}, {self, end}),
       "DelegateCall(Unsupported(67), Name(0), [SelfObj])"},
      {tok(0x1D, {operand::F32{2.0f}}), "Const(Int(0))"},
      {tok(0x1E), "Const(Float(0.0))"},
      {tok(0x1F), "Const(Str(\"\"))"},
      {tok(0x21), "Const(Name(Name(0)))"},
      {tok(0x06, {operand::I32{5}}), "Jump(0)"},
      {tok(0x22, {operand::I32{1}, operand::U8{2}, operand::F32{3}}),
       "Const(Struct([Int(1), Empty, Float(3.0)]))"},
      {tok(0x0C), "LabelTable([])"},
      // The default case's argument is not compiled.
      {tok(0x0A, {operand::U16{0xFFFF}}, {self}),
       "Case(" + std::to_string(kNoTarget) + ", None)"},
      // A native index decides whatever the opcode byte says.
      {tok(0x04, {}, {self, end}, 146),
       fmt::format("Native(146, Some(StructId({})), [SelfObj])", add_int)},
      {tok(0x50), "Unsupported(80)"},
      {tok(0xFF), "Unsupported(255)"},
      {tok(0x2B), "Unsupported(43)"},
  };
  // One context serves all rows, so compiling a token must not leave state behind that changes the
  // next result.
  CompileContext ctx = compile_context(game.db(), natives, body_entry);
  for (const Row& row : rows) {
    EXPECT_EQ(debug_text(compile_token(ctx, row.token)), row.expected)
        << "opcode " << int(row.token.op);
  }
  // rows[0] has a single argument, so index 1 is past the end. The result is still a node to
  // dereference, not a null pointer.
  EXPECT_EQ(debug_text(*compile_arg(ctx, rows[0].token, 1)), "Nothing");
}

TEST_F(Compile, DeepTokenTreesStopAtTheCap) {
  load([](BytecodeAssembler& a) { a.return_nothing(); });
  package::Token deep;
  deep.op = 0x17;
  // Wraps the innermost token in 3000 discards. The moves hand the growing tree on without copying
  // it, as a copy would have to walk all the levels built so far.
  for (int i = 0; i < 3000; ++i) {
    package::Token outer;
    outer.op = 0x0E;
    outer.args.push_back(std::move(deep));
    deep = std::move(outer);
  }
  CompileContext ctx = compile_context(game.db(), natives, body_entry);
  // Recursion ends at the depth cap, where the token reached is replaced by Unsupported with its
  // own opcode, 0x0E = 14. The levels above it stay ordinary Discard nodes, so the root still has
  // that kind.
  const IrNode node = compile_token(ctx, deep);
  EXPECT_EQ(node.kind(), IrKind::Discard);
  EXPECT_NE(debug_text(node).find("Unsupported(14)"), std::string::npos);
  // The depth counter must be back at zero after hitting the cap; otherwise a reused context would
  // reach the cap sooner on the next token.
  EXPECT_EQ(ctx.depth, 0u);
  // Tear the token tree down iteratively: its own destructor recurses.
  while (!deep.args.empty()) {
    package::Token inner = std::move(deep.args[0]);
    // Moving the child into a local first matters, because assigning to deep releases the vector
    // that held it. Each round then destroys a single level, whose only child has already been
    // emptied.
    deep = std::move(inner);
  }
}

TEST_F(Compile, NativeIndexMapKeepsTheFirstDeclaration) {
  load([](BytecodeAssembler& a) { a.return_nothing(); });
  // Core's declaration wins over Dup although both use index 146. Index 0 marks a native with no
  // number, so ByName is absent from the map while its entry still counts as a native function.
  EXPECT_EQ(natives.at(146), function(game.cls("Object"), "Add_IntInt"));
  EXPECT_NE(function(thing, "Dup"), natives.at(146));
  EXPECT_FALSE(natives.contains(0));
  EXPECT_TRUE(game.db().entry(function(thing, "ByName")).is_native_function());
}

TEST(IrNodeWalk, ChildrenInFieldOrder) {
  IrList args;
  args.push_back(ir::Local{1});
  args.push_back(ir::Unsupported{0x35});
  // The boxed delegate expression comes first and the arguments follow in list order. The Name
  // between them is plain data, not a node, and is not visited.
  const IrNode call(ir::DelegateCall{box(ir::Instance{7}), Name{3}, std::move(args)});
  const IrNode let(ir::Let{box(ir::Local{0}), box(ir::SelfObj{})});
  // A default case has a null value pointer. The walk has to skip it instead of handing a null
  // child to the callback.
  const IrNode default_case(ir::Case{kNoTarget, nullptr});
  auto kinds = [](const IrNode& n) {
    std::vector<std::string> out;
    for_each_child(n, [&](const IrNode& c) { out.push_back(ir_kind_name(c.kind())); });
    return out;
  };
  EXPECT_EQ(kinds(call), (std::vector<std::string>{"Instance", "Local", "Unsupported"}));
  EXPECT_EQ(kinds(let), (std::vector<std::string>{"Local", "SelfObj"}));
  EXPECT_TRUE(kinds(default_case).empty());
  EXPECT_TRUE(kinds(IrNode(ir::Jump{3})).empty());
}

TEST(IrNodeText, KindNamesAndBareKinds) {
  EXPECT_STREQ(ir_kind_name(IrKind::Local), "Local");
  EXPECT_STREQ(ir_kind_name(IrKind::Unsupported), "Unsupported");
  // This is the position of the kind in the enumeration and has nothing to do with opcodes,
  // although Unsupported(41) also appears as text for opcode 0x29. A kind inserted before
  // Unsupported would shift it, unless the values are set explicitly.
  EXPECT_EQ(static_cast<int>(IrKind::Unsupported), 41);
  EXPECT_EQ(debug_text(IrNode(ir::Native{129, StructId{40}, {}})), "Native(129, Some(StructId(40)), [])");
  IrList args;
  args.push_back(ir::Local{0});
  args.push_back(ir::Local{1});
  EXPECT_EQ(debug_text(IrNode(ir::Native{129, StructId{40}, std::move(args)})),
            "Native(129, Some(StructId(40)), [Local(0), Local(1)])");
  EXPECT_EQ(debug_text(IrNode(ir::Cast{83, box(ir::Local{0})})), "Cast(83, Local(0))");
  // A default-constructed node is a Nothing, the same text that absent arguments produce.
  EXPECT_EQ(debug_text(IrNode()), "Nothing");
}

}  // namespace
}  // namespace qv7::script::test
