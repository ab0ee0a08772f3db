/*
 * Checks the conversion between live script values and their saved form in both directions, and
 * how a saved reference finds its object at load time. Resolving uses a map from saved names and
 * ordinals to live objects, along with the package set. Its result keeps "no object" apart from
 * "failed", and one failed reference makes the conversion of the value around it, and of the list
 * holding that value, fail as well.
 */
#include "world/save/saved_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "package/set.h"
#include "script/vm.h"
#include "support/world_kit/world_kit.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::WorldKit;

SavedValue sv(SavedValue::Payload payload) { return SavedValue{std::move(payload)}; }

TEST(SavedValues, ResolveReferencesBySubTag) {
  KitWorld w = WorldKit().build();
  script::Vm& vm = w.vm();
  const ObjId actor = w.add_actor("Actor", "Door0");
  const ObjId action = w.add_object("Object", "Action");
  // Actors and re-created objects share one map: actors under their names, objects under a key
  // made from their ordinal. Ordinal 1 is present and ordinal 0 is left out on purpose.
  const LoadNameMap names = {{"Door0", actor}, {saved_object_key(1), action}};
  const package::SharedPackage engine = *package::package_set_load(vm.db.packages(), "Engine");
  // Exports are counted from 0, so their number is the first index that is out of range.
  const std::uint32_t exports = static_cast<std::uint32_t>(engine->exports.size());
  const ObjId first_export = vm.db.object_for_export(*engine, 0);

  const struct {
    const char* name;
    SavedObjectRef ref;
    ResolvedRef expected;
  } cases[] = {
      {"none", SavedObjectRef::none(), {false, std::nullopt}},
      {"actor", SavedObjectRef::actor("Door0"), {false, actor}},
      {"unknown actor", SavedObjectRef::actor("Door1"), {false, std::nullopt}},
      {"package", SavedObjectRef::package("engine", 0), {false, first_export}},
      {"export out of range", SavedObjectRef::package("Engine", exports), {true, std::nullopt}},
      {"no such package", SavedObjectRef::package("Nowhere", 0), {true, std::nullopt}},
      {"unsaveable", SavedObjectRef::unsaveable(), {true, std::nullopt}},
      {"saved object", SavedObjectRef::saved(1), {false, action}},
      {"saved object not re-created", SavedObjectRef::saved(0), {false, std::nullopt}},
  };
  // An actor name or ordinal absent from the map gives no object but does not fail. An unknown
  // package, an export out of range and the unsaveable mark do fail. Package names match in either
  // case, as "engine" shows.
  for (const auto& c : cases) {
    const ResolvedRef got = resolve_saved_object_ref(vm, names, c.ref);
    EXPECT_EQ(got.failed, c.expected.failed) << c.name;
    EXPECT_EQ(got.object, c.expected.object) << c.name;
  }
}

// The bad reference stands after a good value or two arrays deep, so a conversion that looked only
// at the first or outermost value would be caught.
TEST(SavedValues, OneFailingReferenceFailsTheWholeValue) {
  KitWorld w = WorldKit().build();
  const SavedValue bad = sv(SavedObjectRef::unsaveable());
  const SavedValue fine = sv(std::int32_t{1});
  const struct {
    const char* name;
    SavedValue value;
  } cases[] = {
      {"object", bad},
      {"struct member", sv(SavedStruct{{fine, bad}})},
      {"array element", sv(SavedArray{{fine, sv(SavedArray{{bad}})}})},
      {"delegate object", sv(SavedDelegate{SavedObjectRef::unsaveable(), "F"})},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(saved_value_to_value(w.vm(), {}, c.value)) << c.name;
  }
  EXPECT_FALSE(saved_values_to_values(w.vm(), {}, {fine, bad}));
  EXPECT_TRUE(saved_values_to_values(w.vm(), {}, {fine, fine}));
}

TEST(SavedValues, ValuesGoThereAndBack) {
  KitWorld w = WorldKit().build();
  script::Vm& vm = w.vm();
  const ObjId door = w.add_actor("Actor", "Door0");
  const script::Name hit = vm.db.intern_name("OnHit");
  const std::vector<Value> values = {
      Value(),
      Value::of_byte(200),
      Value::of_int(-9),
      Value::of_bool(true),
      Value::of_float(0.25f),
      Value::of_name(vm.db.intern_name("Walking")),
      Value::of_str("text"),
      Value::of_object(door),
      Value::vector(1.0f, 2.0f, 3.0f),
      Value::of_array({Value::of_object(std::nullopt), Value::of_str("x")}),
      Value::of_delegate(door, hit),
  };
  // The names used for writing and the map used for reading must mirror each other: door is
  // written as "Door0", and "Door0" leads back to door.
  SaveRefs refs;
  refs.actor_names[door] = "Door0";
  const SavedValueList saved = values_to_saved_values(vm, refs, values);
  ASSERT_EQ(saved.size(), values.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    // Saved tags have the same numbers as the live values' tags, so the two sets must be kept in
    // step.
    EXPECT_EQ(saved[i].tag(), static_cast<std::uint8_t>(values[i].tag())) << i;
  }
  EXPECT_EQ(saved[5], sv(SavedName{"Walking"}));
  EXPECT_EQ(saved[7], sv(SavedObjectRef::actor("Door0")));

  const std::optional<std::vector<Value>> back =
      saved_values_to_values(vm, {{"Door0", door}}, saved);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Values are compared by the script's own equality, which covers the nested array and the
    // delegate's object and name.
    EXPECT_TRUE(script::values_equal((*back)[i], values[i])) << i;
  }
}

}  // namespace
}  // namespace qv7::world
