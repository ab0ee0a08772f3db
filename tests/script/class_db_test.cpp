/*
 * Checks how the class database names, indexes and finds classes, and how it turns package
 * references into objects. A test writes packages into a temporary game folder through GameDb,
 * opens the database over them, loads either the whole set with index_all_exports or single
 * exports with load_class, and then queries the result. Packages have to be written before open is
 * called, and lookups by name depend on what has been loaded by then. The counters in stats and
 * the texts in load_notes are checked along with the entries, because problems in a package are
 * reported there.
 */
#include "script/class_db.h"

#include <gtest/gtest.h>

#include "class_db_fixture.h"
#include "script/class_loading.h"
#include "script/value_debug.h"

namespace qv7::script::test {
namespace {

using testing::PropertyType;
using testing::ScriptPackageWriter;

// Interning ignores case, so NONE finds the existing entry and the table stays at one name.
TEST(ClassDbNames, NewDatabaseHoldsOnlyNone) {
  GameDb game;
  ClassDb& db = game.open();
  EXPECT_EQ(db.names.size(), 1u);
  EXPECT_EQ(db.name_text(kNoneName), "None");
  EXPECT_EQ(db.intern_name("NONE"), kNoneName);
  EXPECT_EQ(db.names.size(), 1u);
  EXPECT_EQ(db.entry_count(), 0u);
}

// Walks from classes to their functions through the per-entry maps, then checks the counters for
// the whole load.
TEST(ClassDbIndex, StandardLibraryLoadsEveryClassWithItsMembers) {
  GameDb game;
  game.add_standard_library();
  ClassDb& db = game.open();
  index_all_exports(db);

  const EntryIndex object = game.cls("Object");
  // The lower-case spelling is deliberate: class lookup ignores case.
  const EntryIndex actor = game.cls("actor");
  EXPECT_EQ(db.entry(object).kind, EntryKind::Class);
  EXPECT_EQ(db.entry(actor).super_entry, object);
  EXPECT_LT(object, actor);  // the super is always loaded first
  EXPECT_EQ(db.entry(game.cls("Vector")).kind, EntryKind::Struct);

  // Functions and states are entries but not found as classes.
  EXPECT_FALSE(db.find_class_by_name("Log"));
  // The map goes from an interned name to the index of the function's own entry, so the name must
  // be interned before it can be used as a key.
  const auto& functions = db.entry(object).functions;
  ASSERT_TRUE(functions.count(db.intern_name("Add_IntInt")));
  const ClassDbEntry& add = db.entry(functions.at(db.intern_name("Add_IntInt")));
  EXPECT_EQ(add.kind, EntryKind::Function);
  EXPECT_TRUE(add.is_native_function());
  EXPECT_EQ(add.native_index, 146);
  EXPECT_EQ(add.operator_precedence, 20);
  // A function's slots are its own parameters and return value.
  EXPECT_EQ(add.slot_count, 3u);
  EXPECT_EQ(add.properties[0].slot, 0u);
  // Functions are not inherited into the subclass's map.
  EXPECT_FALSE(db.entry(actor).functions.count(db.intern_name("Add_IntInt")));
  EXPECT_TRUE(db.entry(actor).functions.count(db.intern_name("Destroy")));

  // Object and its 7 natives; Actor, its 2 functions and the 2 structs its
  // properties use. Structs nothing uses wait until something asks.
  EXPECT_EQ(db.stats.entries_loaded, 1u + 7 + 1 + 2 + 2);
  // Core does define Plane, as the next test shows by loading it explicitly; indexing alone leaves
  // it out.
  EXPECT_FALSE(db.find_class_by_name("Plane"));
  EXPECT_EQ(db.stats.classes_loaded, 2u);
  EXPECT_EQ(db.stats.tags_applied, 1u);  // Actor's DrawScale
  // The counters never go below zero, so a zero sum means that each of the three is zero.
  EXPECT_EQ(db.stats.tags_unknown + db.stats.tags_mismatched + db.stats.objects_unresolved, 0u);
  // The streamed message is evaluated only on failure, so front() is not reached while the list is
  // empty.
  EXPECT_TRUE(db.load_notes.empty()) << db.load_notes.front();
}

// A subclass begins with a copy of its super's property records and then appends its own, so a
// slot number found in the super is valid in the subclass too.
TEST(ClassDbIndex, SlotsStartWithTheSupersAndClassDefaultsApply) {
  GameDb game;
  game.add_standard_library();
  ClassDb& db = game.open();
  index_all_exports(db);
  const EntryIndex object = game.cls("Object");
  const EntryIndex actor = game.cls("Actor");

  const ClassDbEntry& o = db.entry(object);
  ASSERT_EQ(o.slot_count, 3u);
  const ClassDbEntry& a = db.entry(actor);
  ASSERT_EQ(a.properties.size(), 3u + 7);
  // The inherited records keep their position, slot and owner; the owner remains Object although
  // the record now sits in Actor's list.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a.properties[i].name, o.properties[i].name);
    EXPECT_EQ(a.properties[i].slot, o.properties[i].slot);
    EXPECT_EQ(a.properties[i].owner, object);
  }
  // Owner is Actor's first property of its own, so it takes slot 3, directly after Object's slots
  // 0 to 2.
  EXPECT_EQ(game.property(actor, "Owner").slot, o.slot_count);
  EXPECT_EQ(game.property(actor, "Owner").owner, actor);
  // Ten properties fill ten slots. Location is among them, so a struct property takes one slot,
  // and its members live inside the value.
  EXPECT_EQ(a.slot_count, 10u);
  EXPECT_EQ(a.defaults.size(), 10u);

  // DrawScale has a tag in the package, the one counted in the previous test. The three values
  // after it equal the initial values of their types.
  EXPECT_TRUE(values_equal(game.default_of(actor, "DrawScale"), Value::of_float(1.0f)));
  EXPECT_TRUE(values_equal(game.default_of(actor, "Location"), Value::vector(0, 0, 0)));
  EXPECT_TRUE(values_equal(game.default_of(actor, "Rotation"), Value::rotator(0, 0, 0)));
  EXPECT_TRUE(values_equal(game.default_of(actor, "Owner"), Value::none_object()));
  // A struct type refers to its struct by entry index, which is why the expected text is built
  // from the index of Vector.
  EXPECT_EQ(debug_text(game.property(actor, "Location").type),
            "Struct(StructId(" + std::to_string(game.cls("Vector")) + "))");

  // Plane extends Vector: X, Y, Z, then W.
  const package::SharedPackage core = game.load("Core");
  const auto plane_export = package::find_export_by_path(*core, "Object.Plane");
  ASSERT_TRUE(plane_export);
  // Asks for Plane directly, since nothing in the indexed classes uses it. value() throws if the
  // load yields no entry, which ends the test here.
  const EntryIndex plane = load_class(db, core, *plane_export).value();
  EXPECT_EQ(db.entry(plane).super_entry, game.cls("Vector"));
  // Structs extend the slots of their super as classes do: X, Y and Z take 0 to 2, so W gets 3.
  EXPECT_EQ(game.property(plane, "W").slot, 3u);
}

TEST(ClassDbIndex, OnlyLowerCaseUPackagesAreIndexedAndABrokenOneIsNoted) {
  GameDb game;
  game.add_standard_library();
  ScriptPackageWriter other;
  other.add_class({.name = "Shouting"});
  // The upper-case extension alone keeps this package out; its contents are well formed and it
  // leaves no note.
  game.add("System/Loud.U", other.build());
  // Three bytes are too few for a package. The failure must become a note and must not stop the
  // other packages from being indexed.
  game.add("System/Broken.u", testing::BuiltPackage{.bytes = {1, 2, 3}});
  // A file name that is not valid UTF-8 is indexed all the same.
  ScriptPackageWriter latin1;
  latin1.add_class({.name = "Accented"});
  // The byte E9 is an accented letter in Latin-1 but not a complete UTF-8 sequence. The hex escape
  // ends at the dot, which is not a hex digit.
  game.add("System/Caf\xE9.u", latin1.build());
  ClassDb& db = game.open();
  index_all_exports(db);

  EXPECT_TRUE(db.find_class_by_name("Actor"));
  EXPECT_TRUE(db.find_class_by_name("Accented"));
  EXPECT_FALSE(db.find_class_by_name("Shouting"));
  ASSERT_EQ(db.load_notes.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(db.load_notes[0].rfind("Broken: not loaded: ", 0), 0u) << db.load_notes[0];
}

// Loads exports one at a time to control their order, which decides which of two classes with the
// same name is found.
TEST(ClassDbLookup, FindClassByNameKeepsTheFirstAndSeesLaterEntries) {
  GameDb game;
  ScriptPackageWriter a;
  a.add_class({.name = "Twin"});
  game.add("System/A.u", a.build());
  ScriptPackageWriter b;
  b.add_class({.name = "Twin"});
  b.add_class({.name = "Late"});
  game.add("System/B.u", b.build());
  ClassDb& db = game.open();
  // With the name already interned, the miss below comes from the missing class and not from an
  // unknown name. It also must not stick: the same lookup succeeds once B's export 1 is loaded.
  db.intern_name("Late");
  EXPECT_FALSE(db.find_class_by_name("Late"));  // nothing loaded yet

  const auto first = load_class(db, game.load("A"), 0);
  const auto second = load_class(db, game.load("B"), 0);
  const auto late = load_class(db, game.load("B"), 1);
  ASSERT_TRUE(first && second && late);
  EXPECT_EQ(db.find_class_by_name("twin"), first);
  EXPECT_EQ(db.find_class_by_name("Late"), late);
  EXPECT_FALSE(db.find_class_by_name("NeverInterned"));
  // The lookup before this one must not have interned the name it failed to find.
  EXPECT_FALSE(db.find_name("NeverInterned"));
}

// Compares the entry count before and after, since repeated and failed questions must not add
// entries.
TEST(ClassDbLookup, ResolveClassMakesUpIntrinsicClassesOnce) {
  GameDb game;
  game.add_standard_library();
  ClassDb& db = game.open();
  index_all_exports(db);
  const EntryIndex object = game.cls("Object");
  const std::size_t before = db.entry_count();

  // Level's parent LevelBase is intrinsic too: two entries are made up.
  const std::optional<EntryIndex> level = db.resolve_class("Level");
  ASSERT_TRUE(level);
  EXPECT_EQ(db.entry_count(), before + 2);
  const ClassDbEntry& l = db.entry(*level);
  // Fatal, because the super's index is dereferenced right below.
  ASSERT_TRUE(l.super_entry);
  EXPECT_EQ(db.name_text(db.entry(*l.super_entry).name), "LevelBase");
  EXPECT_EQ(db.entry(*l.super_entry).super_entry, object);
  EXPECT_EQ(l.kind, EntryKind::Class);
  // Neither Level nor LevelBase adds properties, so the layout is exactly the one inherited from
  // Object.
  EXPECT_EQ(l.slot_count, db.entry(object).slot_count);
  EXPECT_EQ(l.properties.size(), db.entry(object).properties.size());
  EXPECT_EQ(l.source.package_name(), kNativePackageKeyName);
  // A made-up entry has no export, so its own entry index takes the place of the export index and
  // keeps the source key distinct.
  EXPECT_EQ(l.source.export_index, *level);
  EXPECT_TRUE(l.script && l.script->empty());
  // The class object and the entry point at each other, and without an export behind it the object
  // has no export key.
  EXPECT_EQ(db.objects.at(l.class_object).class_entry_payload(), level);
  EXPECT_FALSE(db.objects.at(l.class_object).export_key);

  EXPECT_EQ(db.resolve_class("LEVEL"), level);
  EXPECT_EQ(db.find_class_by_name("Level"), level);
  EXPECT_EQ(db.entry_count(), before + 2);

  // Asked twice so that the repeated miss is covered as well; neither question may leave an entry
  // behind.
  EXPECT_FALSE(db.resolve_class("NoSuchThing"));
  EXPECT_FALSE(db.resolve_class("NoSuchThing"));
  EXPECT_EQ(db.entry_count(), before + 2);
}

// A class made after the first chains were laid out: asking whether an
// entry laid out already descends from it lays out the new class's chain
// while the first chain's answer is still needed, and both must hold.
TEST(ClassDbLookup, AncestryHoldsForAClassLoadedBetweenTwoQuestions) {
  GameDb game;
  game.add_standard_library();
  ClassDb& db = game.open();
  index_all_exports(db);
  const EntryIndex object = game.cls("Object");
  const EntryIndex actor = game.cls("Actor");
  // This first question has Object and Actor laid out before Level exists, which sets up the
  // situation under test.
  ASSERT_TRUE(db.entry_is_a(object, actor));
  const std::optional<EntryIndex> level = db.resolve_class("Level");
  ASSERT_TRUE(level);
  const EntryIndex level_base = *db.entry(*level).super_entry;
  // The rows mix old and new entries and ask in both directions, so a false answer is checked
  // beside each kind of true one. The first field is the supposed ancestor: Level is no ancestor
  // of Actor, while LevelBase is one of Level.
  const struct {
    EntryIndex ancestor;
    EntryIndex entry;
    bool is_a;
  } questions[] = {
      {*level, actor, false}, {actor, *level, false}, {level_base, *level, true},
      {object, *level, true}, {object, actor, true},  {*level, level_base, false},
  };
  for (const auto& q : questions) {
    EXPECT_EQ(db.entry_is_a(q.ancestor, q.entry), q.is_a) << q.ancestor << " of " << q.entry;
  }
}

TEST(ClassDbLookup, AMissCachedBeforeAPackageLoadsIsForgotten) {
  GameDb game;
  game.add_standard_library();
  ClassDb& db = game.open();
  // The folder holds Actor already, but nothing has been loaded, so the name cannot be resolved
  // yet.
  EXPECT_FALSE(db.resolve_class("Actor"));
  // Intrinsic classes need Object, which is not loaded yet either.
  EXPECT_FALSE(db.resolve_class("Sound"));
  index_all_exports(db);
  EXPECT_EQ(db.resolve_class("Actor"), game.cls("Actor"));
  EXPECT_TRUE(db.resolve_class("Sound"));
}

TEST(ClassDbObjects, UnresolvedReferencesCountAndNoteUpToForty) {
  GameDb game;
  ScriptPackageWriter w;
  w.add_class({.name = "Holder"});
  std::vector<package::ObjRef> refs;
  // 45 distinct imports from a package that does not exist, five more than there is room for in
  // the notes.
  for (int i = 0; i < 45; ++i) {
    refs.push_back(w.import_object("Gone", "Engine", "Texture", "Tex" + std::to_string(i)));
  }
  game.add("System/Refs.u", w.build());
  ClassDb& db = game.open();
  const package::SharedPackage refs_package = game.load("Refs");

  // Reference 0 means no object. It gives an empty result but is not counted as unresolved.
  EXPECT_FALSE(db.object_for_ref(refs_package, 0));
  EXPECT_EQ(db.stats.objects_unresolved, 0u);
  for (package::ObjRef ref : refs) EXPECT_FALSE(db.object_for_ref(refs_package, ref));
  // The counter goes on past the cap on notes: all 45 misses are counted, while Tex39 supplies the
  // fortieth and last note.
  EXPECT_EQ(db.stats.objects_unresolved, 45u);
  ASSERT_EQ(db.load_notes.size(), ClassDb::kMaxLoadNotes);
  EXPECT_EQ(db.load_notes[0], "Refs: unresolved Gone.Tex0");
  EXPECT_EQ(db.load_notes[39], "Refs: unresolved Gone.Tex39");
}

TEST(ClassDbObjects, ReferencesResolveToExportObjectsAndClassObjects) {
  GameDb game;
  game.add_standard_library();
  ScriptPackageWriter w;
  // The references are obtained from the writer before build, so they can be used later against
  // the loaded package.
  const package::ObjRef holder = w.add_class({.name = "Holder"});
  const package::ObjRef actor_class = w.import_class("Engine", "Actor");
  const package::ObjRef sound_class = w.import_class("Engine", "Sound");
  game.add("System/Refs.u", w.build());
  ClassDb& db = game.open();
  index_all_exports(db);
  const package::SharedPackage refs = game.load("Refs");

  const std::optional<ObjId> own = db.object_for_ref(refs, holder);
  ASSERT_TRUE(own);
  EXPECT_EQ(own, db.entry(game.cls("Holder")).class_object);
  // An import resolves to the very object that the other package's class entry owns, not to a
  // second one standing for the same class.
  EXPECT_EQ(db.object_for_ref(refs, actor_class), db.entry(game.cls("Actor")).class_object);
  // An intrinsic class that no package defines stands for its made-up entry.
  const std::optional<ObjId> sound = db.object_for_ref(refs, sound_class);
  ASSERT_TRUE(sound);
  EXPECT_EQ(db.objects.at(*sound).class_entry_payload(), db.find_class_by_name("Sound"));
  EXPECT_EQ(db.stats.objects_unresolved, 0u);
}

// This form is meant for reading: names are quoted, an object is shown by its name, and other
// values fall back to their debug text. Name{999} lies beyond the table and gives the marker
// instead of failing.
TEST(ClassDbText, ValueListToStrings) {
  GameDb game;
  ClassDb& db = game.open();
  const Name fire = db.intern_name("Fire");
  ScriptObject pawn;
  pawn.name = db.intern_name("Pawn3");
  const ObjId id = db.objects.push(std::move(pawn));
  const std::vector<std::string> texts = db.value_list_to_strings(
      {Value::of_name(fire), Value::of_object(id), Value::none_object(), Value::of_int(4),
       Value::of_name(Name{999})});
  EXPECT_EQ(texts, (std::vector<std::string>{"'Fire'", "Pawn3", "Object(None)", "Int(4)",
                                             "'<bad name>'"}));
}

TEST(ClassDbText, ClassEntryOfAClassExportIsNone) {
  GameDb game;
  game.add_standard_library();
  ClassDb& db = game.open();
  EXPECT_FALSE(class_entry_of_export(db, game.load("Core"), 0));
}

}  // namespace
}  // namespace qv7::script::test
