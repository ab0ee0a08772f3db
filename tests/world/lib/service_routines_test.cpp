/*
 * Checks a group of small helpers: per-actor counters, word splitting, notify texts, actor
 * filters, property readings, travel properties and object lookup by path. Most take their input
 * from a kit world and return a list or add to a container the caller passes in. Order matters in
 * several results, so those are compared as whole lists.
 */
#include "world/lib/service_routines.h"

#include <gtest/gtest.h>

#include "assets/mesh_animation.h"
#include "package/set.h"
#include "support/package_builder.h"
#include "support/world_kit/actor_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Words = std::vector<std::string>;

TEST(ServiceRoutines, ActorCountersCountPerActor) {
  // The counters live as long as the thread: take ids no other test uses.
  const ObjId first{0x7fff0001};
  const ObjId second{0x7fff0002};
  // The count returned already includes the current call, so a new actor starts at 1, and one
  // actor's calls do not move another's count.
  EXPECT_EQ(bump_actor_counter(first), 1u);
  EXPECT_EQ(bump_actor_counter(first), 2u);
  EXPECT_EQ(bump_actor_counter(first), 3u);
  EXPECT_EQ(bump_actor_counter(second), 1u);
}

// A run of separators makes one break and no empty words, even when its characters take several
// bytes each. The literals are cut before the letter b because b is a hex digit and would
// otherwise become part of the escape.
TEST(ServiceRoutines, SplitWordsOnUnicodeWhiteSpace) {
  const struct {
    std::string_view text;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"open  Map01?Game=x ", {"open", "Map01?Game=x"}},
      {"a\xC2\xA0" "b", {"a", "b"}},                  // U+00A0 no-break space
      {"a\xE3\x80\x80\xE2\x80\x83" "b", {"a", "b"}},  // U+3000, U+2003 in a run
      {"\xC3\xA9t\xC3\xA9 x", {"\xC3\xA9t\xC3\xA9", "x"}},
      {"a\xFF b", {"a\xFF", "b"}},  // a stray byte is part of a word
  };
  for (const auto& c : cases) EXPECT_EQ(split_words(c.text), c.words) << c.text;
}

// A notify's time is a fraction of the sequence: 0.5 * 30 frames prints as 15.0 and 0.01 * 30 as
// 0.3. An index outside the name table gives a placeholder text instead of failing.
TEST(ServiceRoutines, NotifyTextsScaleByTheFrameCount) {
  KitWorld w = testing::actor_kit();
  assets::AnimSequence sequence;
  sequence.frame_count = 30;
  const std::pair<float, script::Name> notifies[] = {
      {0.5f, w.vm().db.intern_name("Step")},
      {0.0f, script::kNoneName},
      {0.01f, script::Name{0x7fffffff}},
  };
  EXPECT_EQ(notify_texts(w.vm(), sequence, notifies),
            (Words{"15.0->Step", "0.0->None", "0.3-><bad name>"}));
}

TEST(ServiceRoutines, ActorFiltersAndPropertyReadings) {
  KitWorld w = testing::actor_kit();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  const ObjId pawn = w.add_actor("Pawn", "Pawn0");
  const ObjId hoplet = w.add_actor("HopletPawn", "Hoplet0");
  const ObjId gone = w.add_actor("Pawn", "Gone");
  w.vm().db.objects.at(gone).destroyed = true;
  const std::vector<ObjId> all = w.world().actors;
  // Subclasses of the asked class are kept, destroyed actors are dropped, and the input order
  // stays.
  EXPECT_EQ(filter_actors_of_class(w.vm(), all, w.cls("Pawn")), (std::vector<ObjId>{pawn, hoplet}));

  w.set(thing, "bWorldGeometry", Value::of_bool(true));
  w.set(pawn, "bWorldGeometry", Value::of_int(3));
  w.set(pawn, "StaticMesh", Value::of_object(thing));
  w.set(hoplet, "bWorldGeometry", Value::of_float(1.0f));  // a Float is never a flag
  std::unordered_set<ObjId, script::IdHash> geometry;
  collect_world_geometry_actors(w.vm(), all, geometry);
  // Only the Bool on Thing0 counts; Pawn0, with Int 3 and a StaticMesh, stays out too.
  EXPECT_EQ(geometry, (std::unordered_set<ObjId, script::IdHash>{thing}));

  w.set(thing, "Physics", Value::of_byte(200));
  w.set(thing, "CollisionRadius", Value::of_float(-2.9f));
  w.set(thing, "CollisionHeight", Value::of_float(std::numeric_limits<float>::quiet_NaN()));
  w.set(thing, "bHidden", Value::of_bool(true));
  // The 7 already in the list must survive, since values are appended, one per name in the order
  // asked. Byte 200 stays 200, -2.9 is cut to -2, NaN gives 0 and Bool true gives 1. Location,
  // being a struct, and the unknown name give 0, so the positions still line up with the names.
  std::vector<std::int32_t> ints = {7};
  const std::string_view names[] = {"Physics", "CollisionRadius", "CollisionHeight", "bHidden",
                                    "Location", "NoSuchProperty"};
  int_property_values(w.vm(), thing, names, ints);
  EXPECT_EQ(ints, (std::vector<std::int32_t>{7, 200, -2, 0, 1, 0, 0}));

  // The stale entry shows that a name already in the map is overwritten.
  std::unordered_map<ObjId, std::string, script::IdHash> names_by_id = {{pawn, "old"}};
  w.vm().db.objects.at(gone).name = script::Name{0x7fffffff};
  const ObjId ids[] = {pawn, gone};
  object_name_map(w.vm(), ids, names_by_id);
  EXPECT_EQ(names_by_id.at(pawn), "Pawn0");
  EXPECT_EQ(names_by_id.at(gone), "<bad name>");
}

// Coins and Gems share the flag bit 0x10000, and the extra low bit on Gems does not matter. Local
// lacks the bit and is skipped.
TEST(ServiceRoutines, TravelPropertiesInDeclarationOrder) {
  testing::ActorKit parts = testing::actor_kit_parts();
  const testing::ObjRef bag = parts.kit.add_class({.name = "Bag"});
  parts.kit.add_property(bag, {.name = "Coins", .type = testing::PropertyType::Int, .flags = 0x10000});
  parts.kit.add_property(bag, {.name = "Local", .type = testing::PropertyType::Int});
  parts.kit.add_property(bag, {.name = "Gems", .type = testing::PropertyType::Int, .flags = 0x10001});
  KitWorld w = parts.kit.build();
  std::vector<std::string> travel;
  for (const script::PropertyRecord& r : collect_travel_properties(w.vm().db, w.cls("Bag"))) {
    travel.emplace_back(w.vm().db.name_text(r.name));
  }
  EXPECT_EQ(travel, (Words{"Coins", "Gems"}));
}

// Exports count from 0, so Deep.Grp.Obj is 2, Grp.Obj is 4 and Grp.Own is 6. A path must name the
// whole chain of outers, so Obj alone finds nothing. The required class may be a base of the
// object's class, and a class written after @ must match as well.
TEST(ServiceRoutines, FindLoadedObjectByPath) {
  testing::PackageBuilder b;
  const auto engine = b.add_import("Core", "Package", "Engine");
  const auto thing = b.add_import("Core", "Class", "Thing", engine);
  // Deep.Grp.Obj comes first and must not answer for Grp.Obj.
  const auto deep = b.add_export({.class_ref = thing, .name = b.name("Deep")});
  const auto deep_grp = b.add_export({.class_ref = thing, .outer = deep, .name = b.name("Grp")});
  b.add_export({.class_ref = thing, .outer = deep_grp, .name = b.name("Obj")});
  const auto grp = b.add_export({.class_ref = thing, .name = b.name("Grp")});
  b.add_export({.class_ref = thing, .outer = grp, .name = b.name("Obj")});  // export 4
  const auto local_class = b.add_export({.name = b.name("LocalCls")});
  b.add_export({.class_ref = local_class, .outer = grp, .name = b.name("Own")});  // export 6

  testing::ActorKit parts = testing::actor_kit_parts();
  parts.kit.add_file("System/Things.u", b.build().bytes);
  KitWorld w = parts.kit.build();
  // The search works on a package that is already loaded, so this has to come first.
  const auto things = package::package_set_load(w.packages(), "Things");
  ASSERT_TRUE(things.ok());

  const struct {
    std::string_view path;
    std::string_view required;
    std::optional<std::size_t> found;
  } cases[] = {
      {"Grp.Obj", "Actor", 4},  {"grp.OBJ", "actor", 4},   {"Grp.Obj", "Nothing", {}},
      {"Grp.Obj@Thing", "Actor", 4},  {"Grp.Obj@Other", "Actor", {}},
      {"Deep.Grp.Obj", "Actor", 2}, {"Obj", "Actor", {}},  {"Grp.Own", "LocalCls", 6},
      {"Grp.Own", "Actor", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_loaded_object_by_path(w.packages(), **things, c.path, c.required), c.found)
        << c.path << " " << c.required;
  }
}

}  // namespace
}  // namespace qv7::world
