/*
 * Follows script objects from creation to use: new objects filled from class defaults, package
 * exports that begin as unloaded objects and turn live or unloadable, and the name and class
 * queries on them. The fixture writes a small package in memory, opens it next to the standard
 * library and keeps references to two of its exports. Tests turn such a reference into an object
 * id, instantiate it and read its slots as text. A separate test without the fixture compares the
 * ancestry query with a simple walk over hand-made entries.
 */
#include "script/objects.h"

#include <gtest/gtest.h>

#include "class_db_fixture.h"
#include "script/class_loading.h"
#include "script/value_debug.h"
#include "support/tag_writer.h"
#include "test_vm.h"

namespace qv7::script::test {
namespace {

using testing::PropertySpec;
using testing::PropertyType;
using testing::ScriptPackageWriter;
using testing::TagSpec;
namespace tag_type = testing::tag_type;

// The standard library plus "Pkg": Thing (an Object with Count, default 3,
// and a state Idle with a function Begin), Bare (a root class of its own),
// Prop (an Actor), a group Grp holding the Thing object Widget, and the
// placed Prop object Prop0.
class Objects : public ::testing::Test {
 protected:
  // Packages are written and added first, then the database is opened and its exports indexed, and
  // only then are classes looked up. The object references come from the writer and are used later
  // together with the loaded `pkg`.
  void SetUp() override {
    ScriptPackageWriter w;
    const package::ObjRef thing =
        w.add_class({.name = "Thing", .super = testing::import_core_object(w)});
    w.add_property(thing, PropertySpec{.name = "Count", .type = PropertyType::Int});
    w.set_defaults(thing, {TagSpec{.name = w.name("Count"), .type = tag_type::kInt,
                                   .data = testing::le_i32(3)}});
    const package::ObjRef idle = w.add_state(thing, {.name = "Idle"});
    w.add_function(idle, {.name = "Begin"});
    const package::ObjRef bare = w.add_class({.name = "Bare"});
    w.add_property(bare, PropertySpec{.name = "X", .type = PropertyType::Float});
    const package::ObjRef prop =
        w.add_class({.name = "Prop", .super = w.import_class("Engine", "Actor")});
    const package::ObjRef group = w.add_object(w.import_class("Core", "Package"), 0, "Grp", {});
    // Widget carries its own Count of 9, which tells its stored values apart from the class
    // default of 3.
    widget_ref = w.add_object(thing, group, "Widget",
                              {TagSpec{.name = w.name("Count"), .type = tag_type::kInt,
                                       .data = testing::le_i32(9)}});
    prop_ref = w.add_object(prop, 0, "Prop0", {});
    game.add_standard_library();
    game.add("System/Pkg.u", w.build());
    ClassDb& db = game.open();
    index_all_exports(db);
    pkg = game.load("Pkg");
    actor = game.cls("Actor");
  }

  std::string slot_text(ObjId id, const std::string& property) {
    const ScriptObject& o = game.db().objects.at(id);
    const PropertyRecord* r = game.db().entry_property(*o.class_entry, game.db().intern_name(property));
    if (!r || !o.live_values()) return "<none>";
    return debug_text(o.live_values()->at(r->slot));
  }

  GameDb game;
  package::SharedPackage pkg;
  package::ObjRef widget_ref = 0;
  package::ObjRef prop_ref = 0;
  // The Actor class, passed to instantiate_object, which refuses placed objects of classes below
  // it.
  EntryIndex actor = 0;
};

TEST_F(Objects, NewObjectsStartFromTheDefaultsWithTheirIntrinsics) {
  ClassDb& db = game.db();
  const EntryIndex thing = game.cls("Thing");
  // Without an outer argument, Outer is None. Name, Class and Outer are filled in for this object,
  // while Count keeps the class default.
  const ObjId a = new_object(db, thing, db.intern_name("Thing0"));
  const ScriptObject& o = db.objects.at(a);
  EXPECT_TRUE(o.is_live());
  EXPECT_FALSE(o.live_state());
  EXPECT_FALSE(o.export_key);
  EXPECT_EQ(o.class_entry, thing);
  EXPECT_EQ(slot_text(a, "Outer"), "Object(None)");
  EXPECT_EQ(db.name_text(db.objects.at(a).live_values()->at(game.property(thing, "Name").slot).as_name()),
            "Thing0");
  EXPECT_EQ(slot_text(a, "Class"), debug_text(Value::of_object(db.entry(thing).class_object)));
  EXPECT_EQ(slot_text(a, "Count"), "Int(3)");

  // The named variant takes the outer as its last argument. Ids are handed out in sequence, so
  // this object directly follows the first.
  const ObjId b = new_object_named(db, thing, db.intern_name("Thing1"), a);
  EXPECT_EQ(slot_text(b, "Outer"), debug_text(Value::of_object(a)));
  EXPECT_EQ(b.index, a.index + 1);

  // A class that declares none of the intrinsics keeps its defaults exactly.
  const EntryIndex bare = game.cls("Bare");
  const ObjId c = new_object(db, bare, db.intern_name("Bare0"));
  const std::vector<Value>& values = *db.objects.at(c).live_values();
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(values.size(), db.entry(bare).defaults.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE(values_equal(values[i], db.entry(bare).defaults[i]));
  }
}

TEST_F(Objects, OneObjectPerPackageExport) {
  ClassDb& db = game.db();
  const PackageKey key = db.package_key(*pkg, 7);
  const ObjId first = object_for_key(db.objects, key, db.intern_name("First"));
  // The key is built a second time, so the match rests on its contents. The name given with a
  // later request is ignored: the object keeps "First". Asking for an object does not load its
  // values.
  const ObjId again = object_for_key(db.objects, db.package_key(*pkg, 7), db.intern_name("Other"));
  EXPECT_EQ(first, again);
  EXPECT_EQ(db.name_text(db.objects.at(first).name), "First");
  EXPECT_TRUE(std::holds_alternative<object_values::NotLoaded>(db.objects.at(first).values));
}

TEST_F(Objects, InstantiateMakesPackageObjectsLive) {
  ClassDb& db = game.db();
  const std::optional<ObjId> widget = db.object_for_ref(pkg, widget_ref);
  ASSERT_TRUE(widget);
  EXPECT_TRUE(std::holds_alternative<object_values::NotLoaded>(db.objects.at(*widget).values));
  // Instantiating finds the class and lays the export's stored properties over the defaults, so
  // Count reads 9 and not 3.
  ASSERT_TRUE(instantiate_object(db, *widget, actor));
  const ScriptObject& o = db.objects.at(*widget);
  EXPECT_EQ(o.class_entry, game.cls("Thing"));
  EXPECT_EQ(slot_text(*widget, "Count"), "Int(9)");
  // The outer is the group's object.
  const std::optional<ObjId> group = db.object_for_ref(pkg, package::outer_of(*pkg, widget_ref));
  EXPECT_EQ(slot_text(*widget, "Outer"), debug_text(Value::of_object(group)));
  EXPECT_TRUE(instantiate_object(db, *widget, actor));  // live stays live

  // The full name runs from the package through the outer objects down to the object itself.
  EXPECT_EQ(object_name(db, *widget), "Pkg.Grp.Widget");
}

TEST_F(Objects, PlacedActorsAndMissingPackagesStayUnloadable) {
  ClassDb& db = game.db();
  const ObjId prop = *db.object_for_ref(pkg, prop_ref);
  // Prop derives from Actor, so Prop0 is refused and marked Unloadable, which is a state of its
  // own beside NotLoaded.
  EXPECT_FALSE(instantiate_object(db, prop, actor));
  EXPECT_TRUE(std::holds_alternative<object_values::Unloadable>(db.objects.at(prop).values));
  // The refusal holds even when no actor class is passed.
  EXPECT_FALSE(instantiate_object(db, prop, std::nullopt));  // never tried again

  // A refused object keeps its id; the reference still leads to it and no second object is made.
  EXPECT_EQ(db.object_for_ref(pkg, prop_ref), prop);

  // The key is taken from a real package and then pointed at one that was not added to the game.
  // Loading fails, and the object's name falls back to the bare "Ghost" without a package in
  // front.
  PackageKey missing = db.package_key(*pkg, 0);
  missing.package = std::make_shared<const std::string>("gone");
  const ObjId ghost = object_for_key(db.objects, missing, db.intern_name("Ghost"));
  EXPECT_FALSE(instantiate_object(db, ghost, actor));
  EXPECT_EQ(object_name(db, ghost), "Ghost");

  // An object without an export key has nothing to load from, so it too ends as Unloadable.
  ScriptObject keyless;
  keyless.name = db.intern_name("Keyless");
  const ObjId k = db.objects.push(std::move(keyless));
  EXPECT_FALSE(instantiate_object(db, k, actor));
  EXPECT_TRUE(std::holds_alternative<object_values::Unloadable>(db.objects.at(k).values));
}

TEST_F(Objects, ClassObjectsStayClassObjects) {
  ClassDb& db = game.db();
  const EntryIndex thing = game.cls("Thing");
  const ObjId class_object = db.entry(thing).class_object;
  // A class object counts as usable already: the call succeeds and leaves its payload, the class
  // entry, in place instead of making it an instance.
  EXPECT_TRUE(instantiate_object(db, class_object, actor));
  EXPECT_EQ(db.objects.at(class_object).class_entry_payload(), thing);
  EXPECT_EQ(class_of_object(db.objects, class_object), thing);
  EXPECT_EQ(object_name(db, class_object), "Pkg.Thing");

  // Name read on a class object gives the class's name; anything else Empty.
  const std::uint64_t name_slot = game.property(game.cls("Object"), "Name").slot;
  // Slots are those of Object's Name property. The function answers for class objects only, so the
  // same slot on the live Thing0 below gives Empty.
  const Value name = class_object_property(db, class_object, name_slot);
  ASSERT_TRUE(name.is(ValueTag::Name));
  EXPECT_EQ(db.name_text(name.as_name()), "Thing");
  EXPECT_TRUE(class_object_property(db, class_object, name_slot + 1).is(ValueTag::Empty));
  const ObjId live = new_object(db, thing, db.intern_name("Thing0"));
  EXPECT_TRUE(class_object_property(db, live, name_slot).is(ValueTag::Empty));
}

TEST_F(Objects, NamesAndClassQueries) {
  ClassDb& db = game.db();
  const EntryIndex thing = game.cls("Thing");
  // The value list is taken as given, one value here although Thing has more slots. With no export
  // key behind it, the object's name has no package prefix.
  const ObjId prepared = push_prepared_object(db.objects, db.intern_name("Copy7"), thing,
                                              {Value::of_int(1)});
  EXPECT_EQ(object_name(db, prepared), "Copy7");
  EXPECT_EQ(class_of_object(db.objects, prepared), thing);
  EXPECT_EQ(db.objects.at(prepared).live_values()->size(), 1u);  // no intrinsics written

  const ClassDbEntry& a = db.entry(actor);
  // The prefix is the entry that holds the function: the class for Destroy, but the state alone
  // for Begin, without Thing in front.
  EXPECT_EQ(function_full_name(db, a.functions.at(db.intern_name("Destroy"))), "Actor.Destroy");
  const EntryIndex idle = db.entry(thing).states.at(db.intern_name("Idle"));
  EXPECT_EQ(function_full_name(db, db.entry(idle).functions.at(db.intern_name("Begin"))),
            "Idle.Begin");

  const EntryIndex object = game.cls("Object");
  const EntryIndex prop = game.cls("Prop");
  // The possible ancestor comes first and the entry asked about second. A class counts as its own
  // ancestor, and the relation does not hold in reverse.
  EXPECT_TRUE(entry_is_a(db, prop, prop));
  EXPECT_TRUE(entry_is_a(db, actor, prop));
  EXPECT_TRUE(entry_is_a(db, object, prop));
  EXPECT_FALSE(entry_is_a(db, prop, actor));
  EXPECT_FALSE(entry_is_a(db, thing, game.cls("Bare")));
}

// The ancestry answers, kept per entry once its chain is laid out, against a
// plain walk of the chain: entries appended after the first answers (their
// chains lean on chains already laid out), a chain too deep to lay out, and
// one that loops, which must still end.
TEST(EntryAncestry, AnswersMatchAWalkOfTheChain) {
  ClassDb db = test_vm::empty_test_db();
  const auto add = [&](std::optional<EntryIndex> super) {
    // Every entry gets the same name "E", so only the indexes can tell them apart.
    return test_vm::add_test_entry(db, "E", EntryKind::Class, super);
  };
  const auto walked = [&](EntryIndex ancestor, EntryIndex entry) {
    // A chain without a loop visits no entry twice, so more steps than there are entries means a
    // loop, and the walk ends there with false.
    std::optional<EntryIndex> cursor = entry;
    for (std::size_t steps = 0; cursor && steps <= db.entries.size(); ++steps) {
      if (*cursor == ancestor) return true;
      cursor = db.entry(*cursor).super_entry;
    }
    return false;
  };
  const auto check_all = [&](const char* when) {
    // Asks about each ordered pair, an entry with itself included, so that answers already kept
    // are compared again after the database has grown.
    for (EntryIndex a = 0; a < db.entries.size(); ++a) {
      for (EntryIndex e = 0; e < db.entries.size(); ++e) {
        EXPECT_EQ(entry_is_a(db, a, e), walked(a, e)) << when << ": " << a << " of " << e;
      }
    }
  };

  const EntryIndex root = add(std::nullopt);
  const EntryIndex left = add(root);
  const EntryIndex right = add(root);
  add(left);
  const EntryIndex other_root = add(std::nullopt);
  add(other_root);
  check_all("a small tree");

  // Appended after the answers above: a child of a laid-out chain.
  add(add(right));
  // A chain deeper than the laid-out limit, hung below `left`.
  EntryIndex deep = left;
  // With root and left above them, the chains run from 3 entries up to the limit plus 5, so the
  // longest ones are past the limit.
  for (std::size_t i = 0; i < ClassDb::kMaxLaidOutChain + 3; ++i) deep = add(deep);
  // Two entries that are each other's super, and one below them.
  const EntryIndex first = add(std::nullopt);
  const EntryIndex second = add(first);
  // The loop can only be closed once both entries exist. It is closed before anything asks about
  // them, since answers are kept once a chain is laid out and a later change of super might not be
  // seen.
  db.entry(first).super_entry = second;
  const EntryIndex below_loop = add(second);
  check_all("grown");

  // Answers written out by hand, so that the query and the walk cannot agree on the same wrong
  // result unnoticed.
  EXPECT_TRUE(entry_is_a(db, root, deep));
  EXPECT_FALSE(entry_is_a(db, right, deep));
  EXPECT_TRUE(entry_is_a(db, first, below_loop));
  EXPECT_FALSE(entry_is_a(db, root, below_loop));
  // An ancestor outside the database is nobody's.
  EXPECT_FALSE(entry_is_a(db, static_cast<EntryIndex>(db.entries.size() + 5), root));
}

}  // namespace
}  // namespace qv7::script::test
