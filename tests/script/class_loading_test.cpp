/*
 * Checks how packages become class entries: the layout of slots, the decoding of default values,
 * the links to supers, and the limits that end the loading of damaged data. Most tests describe a
 * class Thing with a package writer, let the fixture write it beside the standard library and
 * index everything, and then compare slots, default values, counters and notes. The whole package,
 * tags included, has to be described before load is called, because load builds the bytes. A tag
 * that cannot be applied leaves the default as it was and shows up in the statistics.
 */
#include "script/class_loading.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "class_db_fixture.h"
#include "script/value_debug.h"
#include "support/byte_writer.h"
#include "support/tag_writer.h"

namespace qv7::script::test {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::PropertySpec;
using testing::PropertyType;
using testing::ScriptPackageWriter;
using testing::TagSpec;
namespace tag_type = testing::tag_type;

// Runs the callback on a fresh writer and returns the bytes, which lets tag data be composed
// inline within a list of tags.
ByteVec bytes_of(const std::function<void(ByteWriter&)>& write) {
  ByteWriter w;
  write(w);
  return w.take();
}

// Writes the values one after another without a count, the form the Vector tag below uses for its
// three members.
ByteVec floats(std::initializer_list<float> values) {
  return bytes_of([&](ByteWriter& w) {
    for (float v : values) w.f32(v);
  });
}

// A package "Pkg" holding the class Thing (a subclass of Core's Object),
// built by the test and loaded over the standard library.
struct LoadingThingPackage {
  ScriptPackageWriter w;
  package::ObjRef thing = 0;

  // Thing is the first export of the package: its reference is 1, as references to exports count
  // from 1, and its export index is 0.
  LoadingThingPackage() { thing = w.add_class({.name = "Thing", .super = testing::import_core_object(w)}); }
  package::ObjRef core_struct(std::string_view name) { return testing::import_core_struct(w, name); }
  // The order of the calls matters, because properties receive their slots in the order in which
  // they are added.
  void property(std::string name, PropertyType type, package::ObjRef ref = 0,
                std::uint16_t array_dim = 1) {
    w.add_property(thing, PropertySpec{.name = std::move(name), .type = type, .array_dim = array_dim,
                                       .ref = ref});
  }
  // Enters the name in the package's name table, so it has to be called before the package is
  // built.
  TagSpec tag(std::string_view name, std::uint8_t type, ByteVec data) {
    return TagSpec{.name = w.name(name), .type = type, .data = std::move(data)};
  }
};

class ClassLoading : public ::testing::Test {
 protected:
  // Writes the standard library and Pkg, indexes them and returns Thing.
  EntryIndex load(LoadingThingPackage& pkg) {
    // The folder must be complete before open, and Thing's super is in Core, so the standard
    // library goes in with every package.
    game.add_standard_library();
    game.add("System/Pkg.u", pkg.w.build());
    ClassDb& db = game.open();
    index_all_exports(db);
    return game.cls("Thing");
  }
  // The element is added to the property's first slot, so element 2 of an array reads the third of
  // its slots.
  std::string default_text(EntryIndex e, const std::string& name, std::uint64_t element = 0) {
    return debug_text(game.default_of(e, name, element));
  }
  // Matches the whole text of a note, so the expected strings below fix the exact wording and the
  // byte counts.
  bool has_note(const std::string& text) {
    const auto& notes = game.db().load_notes;
    return std::find(notes.begin(), notes.end(), text) != notes.end();
  }
  // Joins the notes into one text for failure messages, which then show what the loader did
  // report.
  std::string notes() {
    std::string out;
    for (const std::string& n : game.db().load_notes) out += n + "\n";
    return out;
  }

  GameDb game;
};

// With Object's three slots in front, Zero takes slot 3, Quad 4 to 7 and After 8, which makes nine
// slots in total.
TEST_F(ClassLoading, ArrayDimensionsTakeConsecutiveSlots) {
  LoadingThingPackage pkg;
  // A declared dimension of 0 is loaded as 1, so the property still gets a slot.
  pkg.property("Zero", PropertyType::Int, 0, 0);
  pkg.property("Quad", PropertyType::Float, 0, 4);
  pkg.property("After", PropertyType::Bool);
  // Quad has elements 0 to 3. The first tag hits element 2, and the second names element 4, which
  // would be After's slot if it were not rejected.
  pkg.w.set_defaults(pkg.thing, {TagSpec{.name = pkg.w.name("Quad"), .type = tag_type::kFloat,
                                         .data = testing::le_f32(2.5f), .array_index = 2},
                                 TagSpec{.name = pkg.w.name("Quad"), .type = tag_type::kFloat,
                                         .data = testing::le_f32(9.0f), .array_index = 4}});
  const EntryIndex thing = load(pkg);
  const std::uint64_t first = game.db().entry(game.cls("Object")).slot_count;

  EXPECT_EQ(game.property(thing, "Zero").slot, first);
  EXPECT_EQ(game.property(thing, "Zero").array_dim, 1u);
  EXPECT_EQ(game.property(thing, "Quad").slot, first + 1);
  EXPECT_EQ(game.property(thing, "Quad").array_dim, 4u);
  EXPECT_EQ(game.property(thing, "After").slot, first + 5);
  EXPECT_EQ(game.db().entry(thing).slot_count, first + 6);
  // Element 2 alone changes; element 4 lies beyond the property.
  EXPECT_EQ(default_text(thing, "Quad", 0), "Float(0.0)");
  EXPECT_EQ(default_text(thing, "Quad", 1), "Float(0.0)");
  EXPECT_EQ(default_text(thing, "Quad", 2), "Float(2.5)");
  EXPECT_EQ(default_text(thing, "Quad", 3), "Float(0.0)");
  // The index beyond the end is counted but leaves no note, unlike the tags whose data does not
  // fit.
  EXPECT_EQ(game.db().stats.tags_mismatched, 1u);
  EXPECT_TRUE(game.db().load_notes.empty()) << notes();
}

// One property for each way of decoding, given a tag and then compared with the loaded default.
TEST_F(ClassLoading, TagValuesDecodeByTheDeclaredType) {
  LoadingThingPackage pkg;
  using T = PropertyType;
  const package::ObjRef vector = pkg.core_struct("Vector");
  pkg.property("Count", T::Int);
  // Declared as Int but given a Bool tag further down, whose value is held in the tag itself and
  // not in data bytes.
  pkg.property("Flag", T::Int);
  pkg.property("Where", T::Struct, vector);
  pkg.property("Turn", T::Struct, pkg.core_struct("Rotator"));
  pkg.property("Tint", T::Struct, pkg.core_struct("Color"));
  pkg.property("Bounds", T::Struct, pkg.core_struct("Box"));
  pkg.property("Surface", T::Struct, pkg.core_struct("Plane"));
  pkg.property("Title", T::Str);
  pkg.property("Label", T::Name);
  pkg.property("Odd", T::Name);
  pkg.property("Me", T::Object);
  // The inner property gives the element type, which the loader needs to decode the array's data.
  pkg.w.add_property(pkg.thing, {.name = "Ints", .type = T::Array,
                                 .inner = {{.name = "Ints", .type = T::Int}}});
  pkg.w.add_property(pkg.thing, {.name = "Fixed", .type = T::FixedArray, .count = 3,
                                 .inner = {{.name = "Fixed", .type = T::Float}}});
  pkg.property("Lookup", T::Map);
  pkg.property("Handler", T::Delegate);
  const std::int32_t fire = pkg.w.name("Fire");
  // Struct data is read by the declared struct: Bounds is six floats and a byte, 25 bytes, for two
  // vectors and a flag. Ints starts with its count, 2, followed by two 4-byte values. Handler is
  // an object reference, here 0, followed by a function name. Odd refers to name 9999, which the
  // package does not have. Where carries a struct name while Turn has none, yet both decode.
  pkg.w.set_defaults(
      pkg.thing,
      {pkg.tag("Count", tag_type::kInt, testing::le_i32(-7)),
       TagSpec{.name = pkg.w.name("Flag"), .type = tag_type::kBool, .bool_value = true},
       TagSpec{.name = pkg.w.name("Where"), .type = tag_type::kStruct,
               .data = floats({1, 2, 3}), .struct_name = pkg.w.name("Vector")},
       pkg.tag("Turn", tag_type::kStruct,
               bytes_of([](ByteWriter& w) { w.i32(16384).i32(-1).i32(7); })),
       pkg.tag("Tint", tag_type::kStruct, ByteVec{1, 2, 3, 4}),
       pkg.tag("Bounds", tag_type::kStruct,
               bytes_of([](ByteWriter& w) { w.f32(-1).f32(-2).f32(-3).f32(1).f32(2).f32(3).u8(1); })),
       pkg.tag("Surface", tag_type::kStruct,
               testing::property_list({pkg.tag("X", tag_type::kFloat, testing::le_f32(0.5f)),
                                       pkg.tag("W", tag_type::kFloat, testing::le_f32(4.0f))},
                                      pkg.w.none())),
       pkg.tag("Title", tag_type::kStr, bytes_of([](ByteWriter& w) { w.fstring("hi"); })),
       pkg.tag("Label", tag_type::kName, testing::compact_bytes(fire)),
       pkg.tag("Odd", tag_type::kName, testing::compact_bytes(9999)),
       pkg.tag("Me", tag_type::kObject, testing::compact_bytes(pkg.thing)),
       pkg.tag("Ints", tag_type::kArray,
               bytes_of([](ByteWriter& w) { w.compact(2).i32(5).i32(6); })),
       pkg.tag("Fixed", tag_type::kFixedArray, ByteVec{1, 2, 3, 4, 5}),
       pkg.tag("Lookup", tag_type::kMap, ByteVec{9, 9}),
       pkg.tag("Handler", tag_type::kObject,
               bytes_of([&](ByteWriter& w) { w.compact(0).compact(fire); }))});
  const EntryIndex thing = load(pkg);
  ClassDb& db = game.db();

  EXPECT_EQ(default_text(thing, "Count"), "Int(-7)");
  EXPECT_EQ(default_text(thing, "Flag"), "Bool(true)");  // a Bool tag stays Bool
  EXPECT_EQ(default_text(thing, "Where"), "Struct([Float(1.0), Float(2.0), Float(3.0)])");
  EXPECT_EQ(default_text(thing, "Turn"), "Struct([Int(16384), Int(-1), Int(7)])");
  EXPECT_EQ(default_text(thing, "Tint"), "Struct([Byte(1), Byte(2), Byte(3), Byte(4)])");
  EXPECT_EQ(default_text(thing, "Bounds"),
            "Struct([Struct([Float(-1.0), Float(-2.0), Float(-3.0)]), "
            "Struct([Float(1.0), Float(2.0), Float(3.0)]), Byte(1)])");
  // Plane has no binary layout: a tagged list over Vector's members and W.
  EXPECT_EQ(default_text(thing, "Surface"),
            "Struct([Float(0.5), Float(0.0), Float(0.0), Float(4.0)])");
  EXPECT_EQ(default_text(thing, "Title"), "Str(\"hi\")");
  // The package and the database number their names separately, so the text is compared and not
  // the index.
  EXPECT_EQ(db.name_text(game.default_of(thing, "Label").as_name()), "Fire");
  EXPECT_EQ(db.name_text(game.default_of(thing, "Odd").as_name()), "<bad name>");
  // Thing's default refers to Thing itself, so the reference must lead to the entry's own class
  // object and not load the class again.
  EXPECT_EQ(game.default_of(thing, "Me").as_object(), db.entry(thing).class_object);
  EXPECT_EQ(default_text(thing, "Ints"), "Array([Int(5), Int(6)])");
  EXPECT_EQ(debug_text(game.property(thing, "Ints").type), "Array(Int)");
  // The data of fixed arrays and maps is passed over: the default stays an empty array, yet the
  // tag counts as applied and not as mismatched.
  EXPECT_EQ(default_text(thing, "Fixed"), "Array([])");
  EXPECT_EQ(debug_text(game.property(thing, "Fixed").type), "FixedArray(Float, 3)");
  EXPECT_EQ(default_text(thing, "Lookup"), "Array([])");
  const Value& handler = game.default_of(thing, "Handler");
  // Object reference 0 leaves the delegate without an object, while the function name is still
  // read.
  EXPECT_FALSE(handler.delegate_object());
  EXPECT_EQ(db.name_text(handler.delegate_function()), "Fire");

  EXPECT_EQ(db.stats.tags_mismatched, 0u) << notes();
  EXPECT_EQ(db.stats.tags_unknown, 0u) << notes();
  // The 15 are the tags in Thing's list. Surface is one of them, and its nested X and W tags are
  // counted once more, so the total is 18.
  EXPECT_EQ(db.stats.tags_applied, 1u /* Actor */ + 15 + 2 /* Plane's nested tags */);
}

TEST_F(ClassLoading, TagsThatDoNotFitAreCountedAndNoted) {
  LoadingThingPackage pkg;
  using T = PropertyType;
  pkg.property("Small", T::Byte);
  pkg.property("Label", T::Name);
  pkg.w.add_property(pkg.thing, {.name = "Ints", .type = T::Array,
                                 .inner = {{.name = "Ints", .type = T::Int}}});
  // Small reads one byte of four and leaves three. Label has a negative name index. Ints announces
  // two elements but holds one: one byte for the count and four for the value make the 5 bytes in
  // the note. Bogus names no property.
  pkg.w.set_defaults(
      pkg.thing,
      {pkg.tag("Small", tag_type::kInt, testing::le_i32(300)),
       pkg.tag("Label", tag_type::kName, testing::compact_bytes(-1)),
       pkg.tag("Ints", tag_type::kArray,
               bytes_of([](ByteWriter& w) { w.compact(2).i32(5); })),
       pkg.tag("Bogus", tag_type::kInt, testing::le_i32(1))});
  const EntryIndex thing = load(pkg);
  ClassDb& db = game.db();

  // The low byte of 300 is 44, but a tag with bytes left over is rejected as a whole, so the
  // initial 0 remains.
  EXPECT_EQ(default_text(thing, "Small"), "Byte(0)");
  EXPECT_EQ(default_text(thing, "Label"), "Name(Name(0))");
  // The element that was read before the data ran out is dropped too; a partly read array is not
  // kept.
  EXPECT_EQ(default_text(thing, "Ints"), "Array([])");
  EXPECT_EQ(db.stats.tags_mismatched, 3u);
  // An unknown name has its own counter and is not among the three mismatches.
  EXPECT_EQ(db.stats.tags_unknown, 1u);
  // The number after "left" is what remained unread. It is 0 for the two tags below, where the
  // failure is not one of leftover data.
  EXPECT_TRUE(has_note("Pkg: Thing.Small (Byte, 4 bytes) left 3 bytes")) << notes();
  EXPECT_TRUE(has_note("Pkg: Thing.Label (Name, 1 bytes) left 0 bytes")) << notes();
  EXPECT_TRUE(has_note("Pkg: Thing.Ints (Array(Int), 5 bytes) left 0 bytes")) << notes();
  EXPECT_TRUE(has_note("Pkg: no property Bogus in Thing")) << notes();
}

TEST_F(ClassLoading, LoadingIsMemoisedPerExport) {
  LoadingThingPackage pkg;
  pkg.property("Count", PropertyType::Int);
  const EntryIndex thing = load(pkg);
  ClassDb& db = game.db();
  // Taken after indexing has loaded Thing, so any growth below would come from loading it a second
  // time.
  const std::size_t entries = db.entry_count();
  const std::uint64_t loaded = db.stats.entries_loaded;
  // Export 0 is Thing. The second request must return the existing entry's index.
  EXPECT_EQ(load_class(db, game.load("Pkg"), 0), thing);
  EXPECT_EQ(db.entry_count(), entries);
  EXPECT_EQ(db.stats.entries_loaded, loaded);
  // The class's object stands for the entry.
  const ScriptObject& object = db.objects.at(db.entry(thing).class_object);
  // The link runs both ways: the entry names its object, and the object's payload leads back to
  // the entry.
  EXPECT_EQ(object.class_entry_payload(), thing);
  EXPECT_EQ(db.name_text(object.name), "Thing");
}

TEST_F(ClassLoading, FunctionsInheritNoSlotsButKeepTheirSuper) {
  LoadingThingPackage pkg;
  using T = PropertyType;
  // The reference is kept so that the overriding function can name this one as its super.
  const package::ObjRef base_fire =
      pkg.w.add_function(pkg.thing, {.name = "Fire", .params = {testing::param("Power", T::Int)}});
  const package::ObjRef derived =
      pkg.w.add_class({.name = "Derived", .super = pkg.thing});
  pkg.w.add_function(derived, {.name = "Fire", .super = base_fire,
                               .params = {testing::param("Power", T::Int)},
                               .locals = {{.name = "Spare", .type = T::Float}}});
  pkg.w.add_state(derived, {.name = "Idle"});
  load(pkg);
  ClassDb& db = game.db();
  const EntryIndex d = game.cls("Derived");
  const ClassDbEntry& derived_entry = db.entry(d);
  // at() throws if the function is missing, so the test fails here instead of going on with a
  // made-up index.
  const EntryIndex fire = derived_entry.functions.at(db.intern_name("Fire"));
  const ClassDbEntry& f = db.entry(fire);
  ASSERT_TRUE(f.super_entry);
  EXPECT_EQ(*f.super_entry, db.entry(game.cls("Thing")).functions.at(db.intern_name("Fire")));
  // These are Power and the local Spare, numbered from 0. The base function has a Power as well,
  // and if slots were inherited there would be three.
  ASSERT_EQ(f.properties.size(), 2u);
  EXPECT_EQ(f.properties[0].slot, 0u);
  EXPECT_EQ(f.properties[1].slot, 1u);
  // Locals have slots and initial values just as parameters do.
  EXPECT_EQ(debug_text(f.defaults[1]), "Float(0.0)");
  const EntryIndex idle = derived_entry.states.at(db.intern_name("Idle"));
  EXPECT_EQ(db.entry(idle).kind, EntryKind::State);
  // A state starts from its super (none here) and is not a class by name.
  EXPECT_FALSE(db.find_class_by_name("Idle"));
}

TEST(DefaultValues, EachTypeHasItsInitialValue) {
  GameDb game;
  // The database is opened over an empty folder, because the plain types need no loaded classes.
  ClassDb& db = game.open();
  using K = PropertyKindTag;
  using RT = script::PropertyType;
  // Pointer starts as Int 0 and Class as no object, while maps and fixed arrays start as empty
  // arrays whatever their declared count. Struct 77 has no entry in the empty database, so its
  // value has no members.
  const std::vector<std::pair<RT, std::string>> cases = {
      {RT::plain(K::Byte), "Byte(0)"},
      {RT::plain(K::Int), "Int(0)"},
      {RT::plain(K::Pointer), "Int(0)"},
      {RT::plain(K::Bool), "Bool(false)"},
      {RT::plain(K::Float), "Float(0.0)"},
      {RT::plain(K::Name), "Name(Name(0))"},
      {RT::plain(K::Str), "Str(\"\")"},
      {RT::plain(K::Class), "Object(None)"},
      {RT::plain(K::Map), "Array([])"},
      {RT::fixed_array_of(RT::plain(K::Int), 4), "Array([])"},
      {RT::struct_of(77), "Struct([])"},
      {RT::plain(K::Delegate), "Delegate(None, Name(0))"},
  };
  for (const auto& [type, text] : cases) {
    EXPECT_EQ(debug_text(default_value_of(type, db)), text) << debug_text(type);
  }
}

// Damaged packages: each case ends, with a note, instead of recursing or
// allocating without bound.
TEST_F(ClassLoading, SuperChainsThatLoopStopAtTheRepeat) {
  ScriptPackageWriter w;
  // Super 2 refers to the class added next, before it exists; the assertion below confirms that
  // LoopB did receive that number.
  const package::ObjRef a = w.add_class({.name = "LoopA", .super = 2});
  const package::ObjRef b = w.add_class({.name = "LoopB", .super = a});
  ASSERT_EQ(b, 2);
  // As the third export, this class has reference 3 and therefore names itself as its super.
  w.add_class({.name = "Selfish", .super = 3});
  game.add("System/Loop.u", w.build());
  ClassDb& db = game.open();
  index_all_exports(db);

  const EntryIndex la = game.cls("LoopA");
  const EntryIndex lb = game.cls("LoopB");
  // LoopA is loaded first and asks for LoopB, whose super is then the class still being loaded.
  // The link is cut there, so LoopA keeps its super, LoopB has none, and the note names LoopB.
  EXPECT_EQ(db.entry(la).super_entry, lb);
  EXPECT_FALSE(db.entry(lb).super_entry);
  EXPECT_FALSE(db.entry(game.cls("Selfish")).super_entry);
  EXPECT_TRUE(has_note("Loop: super chain of LoopB leads back to itself")) << notes();
  EXPECT_TRUE(has_note("Loop: super chain of Selfish leads back to itself")) << notes();
}

TEST_F(ClassLoading, AnArrayWhoseInnerTypeIsItselfEndsAtTheDepthCap) {
  LoadingThingPackage pkg;
  // The reference the next export will get, since references count from 1. The property must be
  // the next thing added to the package, or it would not refer to itself.
  const auto self = static_cast<package::ObjRef>(pkg.w.builder().export_count() + 1);
  pkg.property("Loop", PropertyType::Array, self);
  const EntryIndex thing = load(pkg);
  const script::PropertyType& type = game.property(thing, "Loop").type;
  // Follows the loader's result from the inside out: at the cap the innermost type is taken as
  // Int, and each level above it wraps one more Array around that.
  std::string expected = "Int";
  for (std::size_t i = 0; i < kMaxTypeDepth; ++i) expected = "Array(" + expected + ")";
  EXPECT_EQ(debug_text(type), expected);
  EXPECT_TRUE(has_note("Pkg: property type nested too deeply")) << notes();
}

TEST_F(ClassLoading, AnEntryHoldsAtMostTheSlotCap) {
  LoadingThingPackage pkg;
  // Fifteen properties of 65535 elements need 983025 slots, which fits under the cap of 1000000
  // together with Object's three. The sixteenth would bring the total to 1048563.
  for (int i = 0; i < 16; ++i) {
    pkg.property(fmt::format("Huge{}", i), PropertyType::Byte, 0, 0xFFFF);
  }
  const EntryIndex thing = load(pkg);
  const ClassDbEntry& e = game.db().entry(thing);
  EXPECT_LE(e.slot_count, kMaxEntrySlots);
  // The defaults must match the reduced slot count, because a slot is used directly as an index
  // into them.
  EXPECT_EQ(e.defaults.size(), e.slot_count);
  EXPECT_TRUE(game.db().entry_property(thing, game.db().intern_name("Huge14")));
  // A property that does not fit is left out entirely and not shortened to the slots that remain.
  EXPECT_FALSE(game.db().entry_property(thing, game.db().intern_name("Huge15")));
  EXPECT_TRUE(has_note("Pkg: Thing has more than 1000000 slots; later properties are left out"))
      << notes();
}

TEST_F(ClassLoading, AStructThatHoldsItselfDoesNotRecurseWithoutEnd) {
  // A struct named Box whose Min is a Box: its binary layout would read
  // forever without consuming a byte.
  LoadingThingPackage pkg;
  // Predicts the reference of the struct added next, so that its Min member can name it; the
  // assertion after the call checks the prediction.
  const auto box = static_cast<package::ObjRef>(pkg.w.builder().export_count() + 1);
  const package::ObjRef made = pkg.w.add_struct(
      pkg.thing, {.name = "Box",
                  .properties = {{.name = "Min", .type = PropertyType::Struct, .ref = box},
                                 {.name = "Max", .type = PropertyType::Int},
                                 {.name = "IsValid", .type = PropertyType::Byte}}});
  ASSERT_EQ(made, box);
  pkg.property("Bounds", PropertyType::Struct, box);
  // There are plenty of bytes, so running out of data cannot be what ends the decoding.
  pkg.w.set_defaults(pkg.thing, {pkg.tag("Bounds", tag_type::kStruct, ByteVec(64, 0))});
  const EntryIndex thing = load(pkg);
  EXPECT_EQ(game.db().stats.tags_mismatched, 1u);
  // The tag is rejected, but the property still holds a struct value, so code that reads it finds
  // the declared kind.
  EXPECT_EQ(game.default_of(thing, "Bounds").tag(), ValueTag::Struct);
}

TEST_F(ClassLoading, AtMostTenThousandChildrenAreVisited) {
  LoadingThingPackage pkg;
  // Five more properties than the cap, so the count below shows whether the limit was applied.
  for (std::size_t i = 0; i < kMaxChildren + 5; ++i) {
    pkg.property(fmt::format("P{}", i), PropertyType::Byte);
  }
  const EntryIndex thing = load(pkg);
  const ClassDbEntry& e = game.db().entry(thing);
  // One slot per visited property on top of Object's; the last five receive none.
  EXPECT_EQ(e.slot_count, game.db().entry(game.cls("Object")).slot_count + kMaxChildren);
}

}  // namespace
}  // namespace qv7::script::test
