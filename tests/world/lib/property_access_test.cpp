/*
 * Checks the layer through which world code reads and writes script properties, calls script
 * events and loads classes by path. A lookup turns an object's class and a property name into a
 * slot, and the readers and writers work on that slot. Missing things are ordinary results here:
 * reads give Empty, writes are dropped, and script errors become log lines. The tests also pin
 * side effects, above all which lookups add a name to the database and which must work with no
 * world attached.
 */
#include "world/lib/property_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "package/set.h"
#include "script/vm_access.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/class_path.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::WorldKit;
using T = testing::PropertyType;

// Actors of class Lamp, with a Struct property Aim and an event Break that
// fails with "lamp broke".
KitWorld lamp_world() {
  WorldKit kit;
  const testing::ObjRef lamp = kit.add_class({.name = "Lamp"});
  kit.add_property(lamp, {.name = "Aim", .type = T::Struct, .ref = kit.vector});
  kit.add_property(lamp, {.name = "Count", .type = T::Int});
  kit.add_event(lamp, "Break");
  KitWorld w = kit.build();
  w.on("Lamp.Break", {.error = "lamp broke"});
  return w;
}

TEST(FindProperty, FixedAndOtherTextsGiveOneAnswer) {
  KitWorld w = lamp_world();
  script::Vm& vm = w.vm();
  const ObjId lamp = w.add_actor("Lamp", "Lamp0");
  // Pushed straight into the object table, so it has no class to search.
  const ObjId classless = vm.db.objects.push(script::ScriptObject{});

  // No class: nothing found, and the name is not interned.
  EXPECT_EQ(find_property(vm, classless, "UnseenByClassless"), PropertySlot{});
  EXPECT_FALSE(vm.db.find_name("UnseenByClassless").has_value());

  const PropertySlot count = find_property(vm, lamp, "Count");
  EXPECT_TRUE(count.found);
  // Asked again, and by other texts in other spellings: the same answers.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(find_property(vm, lamp, "Count"), count);
    EXPECT_EQ(find_property(vm, lamp, std::string("COUNT")), count);
    EXPECT_EQ(find_property(vm, lamp, "NoSuchThing"), PropertySlot{});
    EXPECT_EQ(find_property(vm, lamp, std::string("nosuchthing")), PropertySlot{});
  }
  // The slot is the class's record's.
  const script::PropertyRecord* record = vm.db.entry_property(w.cls("Lamp"), vm.db.intern_name("Count"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(count.slot, record->slot);
}

// Looking up a property must not depend on a World being attached, and the slot must be the same
// before and after a new one arrives.
TEST(FindProperty, WorksWithoutAWorldAndInternsNewNames) {
  KitWorld w = lamp_world();
  script::Vm& vm = w.vm();
  const ObjId lamp = w.add_object("Lamp", "Lamp0");
  std::unique_ptr<World> detached = w.detach_world();

  const PropertySlot before = find_property(vm, lamp, "Count");
  EXPECT_TRUE(before.found);
  EXPECT_FALSE(vm.db.find_name("NeverSeenAnywhere").has_value());
  // A miss on an object that has a class still interns the name, unlike the lookup on a classless
  // object.
  EXPECT_FALSE(find_property(vm, lamp, "NeverSeenAnywhere").found);
  EXPECT_TRUE(vm.db.find_name("NeverSeenAnywhere").has_value());

  w.attach_fresh_world();
  EXPECT_EQ(find_property(vm, lamp, "Count"), before);
}

TEST(PropertyValues, MissingPropertiesReadEmptyAndDropWrites) {
  KitWorld w = lamp_world();
  script::Vm& vm = w.vm();
  const ObjId lamp = w.add_actor("Lamp", "Lamp0");
  // This has to be a copy: live_values points at the object's own values, which a stray write
  // would change along with the thing they are compared to.
  const std::vector<Value> values_before = *vm.db.objects.at(lamp).live_values();

  set_property(vm, lamp, "NoSuchThing", Value::of_int(5));
  const std::vector<Value>& after = *vm.db.objects.at(lamp).live_values();
  ASSERT_EQ(after.size(), values_before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_TRUE(script::values_equal(after[i], values_before[i]));
  EXPECT_TRUE(get_property(vm, lamp, "NoSuchThing").is(script::ValueTag::Empty));
  // The addresses are compared because a miss returns a reference to one shared empty value, not
  // to a temporary.
  EXPECT_EQ(&property_ref(vm, lamp, "NoSuchThing"), &empty_value());

  // A class object holds no values: its properties read Empty.
  const ObjId lamp_class = vm.db.entry(w.cls("Lamp")).class_object;
  EXPECT_EQ(&property_ref(vm, lamp_class, "Count"), &empty_value());
  set_property(vm, lamp_class, "Count", Value::of_int(5));

  // A slot past the object's values reads Empty.
  EXPECT_EQ(&property_slot_ref(vm, lamp, PropertySlot{true, 1u << 20}), &empty_value());

  set_property(vm, lamp, "Count", Value::of_int(7));
  EXPECT_EQ(get_property(vm, lamp, "Count").as_int(), 7);
}

// Three readers treat the same struct differently. The integer reader cuts toward zero, saturates,
// turns NaN into 0 and counts Bool true as 1, while both float readers give 0 for a Bool. The two
// readers by name fill in missing members with 0, so {5, 6} gives 5, 6, 0; the reader by slot
// wants all three and gives 0, 0, 0.
TEST(VectorReaders, ConvertMembers) {
  KitWorld w = lamp_world();
  script::Vm& vm = w.vm();
  const ObjId lamp = w.add_actor("Lamp", "Lamp0");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    Value aim;
    script::Rotator ints;
    core::Vec3 floats;
    core::Vec3 by_slot;
  } cases[] = {
      {"floats toward zero, NaN 0",
       Value::of_struct({Value::of_float(1.9f), Value::of_float(-1.9f), Value::of_float(nan)}),
       {1, -1, 0},
       {1.9f, -1.9f, nan},
       {1.9f, -1.9f, nan}},
      {"saturated",
       Value::of_struct({Value::of_float(3e9f), Value::of_float(-3e9f), Value::of_int(4)}),
       {2147483647, -2147483647 - 1, 4},
       {3e9f, -3e9f, 4.0f},
       {3e9f, -3e9f, 4.0f}},
      {"bool 1 as an int, 0 as a float",
       Value::of_struct({Value::of_bool(true), Value::of_byte(200), Value::of_str("x")}),
       {1, 200, 0},
       {0.0f, 200.0f, 0.0f},
       {0.0f, 200.0f, 0.0f}},
      {"two members",
       Value::of_struct({Value::of_float(5.0f), Value::of_int(6)}),
       {5, 6, 0},
       {5.0f, 6.0f, 0.0f},
       {0.0f, 0.0f, 0.0f}},
      {"not a struct", Value::of_int(9), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  // NaN does not equal itself, so a plain comparison would reject the cases that expect one.
  auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const auto& c : cases) {
    set_property(vm, lamp, "Aim", c.aim);
    EXPECT_EQ(get_int_vector_property(vm, lamp, "Aim"), c.ints) << c.what;
    const core::Vec3 floats = get_float_vector_property(vm, lamp, "Aim");
    const core::Vec3 by_slot = read_vector_property(vm, lamp, find_property(vm, lamp, "Aim"));
    EXPECT_TRUE(same(floats.x, c.floats.x) && same(floats.y, c.floats.y) &&
                same(floats.z, c.floats.z))
        << c.what;
    EXPECT_TRUE(same(by_slot.x, c.by_slot.x) && same(by_slot.y, c.by_slot.y) &&
                same(by_slot.z, c.by_slot.z))
        << c.what;
  }
}

TEST(ActorPropertySlot, FindsActorPropertiesWithoutInterning) {
  KitWorld w = lamp_world();
  script::Vm& vm = w.vm();
  const PropertySlot location = actor_property_slot(vm, "Location");
  EXPECT_TRUE(location.found);
  // An inherited property has the same slot in the subclass, so a slot found once on Actor also
  // serves for a Lamp.
  EXPECT_EQ(location, find_property(vm, w.add_actor("Lamp", "Lamp0"), "Location"));
  // A Lamp property is not the Actor class's; an unknown name stays unknown.
  EXPECT_FALSE(actor_property_slot(vm, "Count").found);
  EXPECT_FALSE(actor_property_slot(vm, "NotAPropertyName").found);
  // Unlike find_property, this lookup leaves the name table as it was.
  EXPECT_FALSE(vm.db.find_name("NotAPropertyName").has_value());
}

TEST(CallEvent, ContainsScriptErrors) {
  KitWorld w = lamp_world();
  script::Vm& vm = w.vm();
  const ObjId lamp = w.add_actor("Lamp", "Lamp0");

  // An event the class does not define: Empty, nothing logged.
  EXPECT_TRUE(call_event(vm, lamp, "NoSuchEvent", {Value::of_int(1)}).is(script::ValueTag::Empty));
  EXPECT_TRUE(w.world().error_log.empty());

  const Value failed = call_event(vm, lamp, "Break");
  EXPECT_TRUE(failed.is(script::ValueTag::Empty));
  ASSERT_EQ(w.world().error_log.size(), 1u);
  // A line is made of the object's name, the event's name and the script's message.
  EXPECT_EQ(w.world().error_log[0], "Lamp0 Break: lamp broke");

  // The log stops at 1000 lines. One is there already and the loop adds 999; the call after it
  // still returns Empty but adds no line.
  for (int i = 1; i < 1000; ++i) (void)call_event(vm, lamp, "Break");
  EXPECT_EQ(w.world().error_log.size(), 1000u);
  EXPECT_TRUE(call_event(vm, lamp, "Break").is(script::ValueTag::Empty));
  EXPECT_EQ(w.world().error_log.size(), 1000u);
}

TEST(CallEvent, WithoutAWorldWritesItsLineToTheScriptLog) {
  KitWorld w = lamp_world();
  script::Vm& vm = w.vm();
  const ObjId lamp = w.add_object("Lamp", "Lamp0");
  (void)w.detach_world();
  // Counted beforehand, so the check holds even if the log already has lines.
  const std::size_t before = vm.script_log.size();
  EXPECT_TRUE(call_event(vm, lamp, "Break").is(script::ValueTag::Empty));
  ASSERT_EQ(vm.script_log.size(), before + 1);
  EXPECT_EQ(vm.script_log.back(), "Lamp0 Break: lamp broke");
}

// Builds a package with one class and one plain object to show that a path can lead to either. A
// path to a class gives its class object, which carries the class entry.
TEST(LoadClassByPath, ResolvesClassesAndObjects) {
  WorldKit kit;
  testing::ScriptPackageWriter things;
  const testing::ObjRef lamp =
      things.add_class({.name = "Lamp", .super = things.import_class("Engine", "Actor")});
  const testing::ObjRef shade =
      things.add_object(things.import_class("Core", "Object"), 0, "Shade", {});
  (void)lamp;
  (void)shade;
  kit.add_file("System/Things.u", things.build().bytes);
  KitWorld w = kit.build();
  script::Vm& vm = w.vm();

  const std::optional<ObjId> cls = load_class_by_path(vm, "Things.Lamp");
  ASSERT_TRUE(cls.has_value());
  const std::optional<script::EntryIndex> entry = vm.db.objects.at(*cls).class_entry_payload();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(vm.db.name_text(vm.db.entry(*entry).name), "Lamp");

  // Letter case in the path does not matter, and both spellings must give the same object, not a
  // second copy.
  const std::optional<ObjId> object = load_class_by_path(vm, "things.shade");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(vm.db.name_text(vm.db.objects.at(*object).name), "Shade");
  EXPECT_EQ(load_class_by_path(vm, "Things.Shade"), object);

  // A path with no dot, an unknown member and an unknown package each give no result instead of an
  // error.
  for (const char* unresolved : {"ThingsLamp", "Things.Nothing", "Nowhere.Lamp", "Things.", ""}) {
    EXPECT_FALSE(load_class_by_path(vm, unresolved).has_value()) << unresolved;
  }
}

}  // namespace
}  // namespace qv7::world
