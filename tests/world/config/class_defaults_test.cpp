/*
 * Checks how ini text is merged into the default values of script classes: plain and global
 * properties, static and dynamic arrays, object references and structs. Two ini texts and three
 * classes make a small world, apply_config_defaults rewrites the class defaults in place, and the
 * results are read back as text. The configuration must be filled before that call, and an object
 * added after it starts from the new values.
 */
#include "world/config/class_defaults.h"

#include <gtest/gtest.h>

#include "core/ini.h"
#include "support/tag_writer.h"
#include "support/world_kit/world_kit.h"

namespace qv7::world {
namespace {

using script::Value;
using testing::KitWorld;
using testing::WorldKit;
using T = testing::PropertyType;

constexpr std::uint32_t kConfig = kPropertyFlagConfig;
constexpr std::uint32_t kGlobal = kPropertyFlagGlobalConfig;

// Base (configuration file Extra) declares the configurable properties;
// Child and Rebel (file System) derive from it. Compiled defaults: Speed
// 100 in Base and Child, 200 in Rebel; Level 50 in Rebel, 0 elsewhere;
// Target the class Child.
KitWorld defaults_world(const std::string& default_ini, const std::string& extra_ini) {
  WorldKit kit;
  const testing::ObjRef base = kit.add_class({.name = "Base", .config = "Extra"});
  kit.add_property(base, {.name = "Speed", .type = T::Int, .flags = kConfig});
  kit.add_property(base, {.name = "Level", .type = T::Int, .flags = kGlobal});
  // Takes three consecutive slots in the defaults, one per element, which is why default_text adds
  // an element number to the record's slot.
  kit.add_property(base, {.name = "Names", .type = T::Name, .flags = kConfig, .array_dim = 3});
  kit.add_property(base, {.name = "Counts",
                          .type = T::Array,
                          .flags = kConfig,
                          .inner = {{.name = "Counts", .type = T::Int}}});
  kit.add_property(base,
                   {.name = "Target", .type = T::Object, .flags = kConfig, .ref = kit.object});
  kit.add_property(base, {.name = "Aim", .type = T::Struct, .flags = kConfig, .ref = kit.vector});
  kit.add_property(base, {.name = "Plain", .type = T::Int});
  const testing::ObjRef child = kit.add_class({.name = "Child", .super = base, .config = "System"});
  const testing::ObjRef rebel = kit.add_class({.name = "Rebel", .super = base, .config = "System"});
  auto int_tag = [&](const char* name, std::int32_t v) {
    return testing::TagSpec{
        .name = kit.engine.name(name), .type = testing::tag_type::kInt, .data = testing::le_i32(v)};
  };
  // The default of Target is written as a compact-encoded object reference, so Child has to exist
  // before Base's defaults can be set, although Child derives from Base.
  testing::ByteWriter child_ref;
  child_ref.compact(child);
  kit.engine.set_defaults(base, {int_tag("Speed", 100),
                                 int_tag("Plain", 1),
                                 {.name = kit.engine.name("Target"),
                                  .type = testing::tag_type::kObject,
                                  .data = child_ref.take()}});
  // Speed differs from Base's 100, so a configured Base Speed does not reach Rebel. Level is
  // global, so its 50 is overwritten all the same.
  kit.engine.set_defaults(rebel, {int_tag("Speed", 200), int_tag("Level", 50)});
  core::GameConfig config;
  config.defaults = core::parse_ini(default_ini);
  // The key is the lower-case form of the "Extra" that Base names. The System file of Child and
  // Rebel is config.defaults, so their sections belong in default_ini.
  config.ini_files["extra"] = core::parse_ini(extra_ini);
  return kit.build(std::move(config));
}

// The class's default value of a property element, in a readable form.
std::string default_text(KitWorld& w, std::string_view cls, std::string_view property,
                         std::uint64_t element) {
  script::Vm& vm = w.vm();
  const script::EntryIndex entry = w.cls(cls);
  const script::PropertyRecord* record = vm.db.entry_property(entry, vm.db.intern_name(property));
  if (record == nullptr) return "<no property>";
  // The element must stay below the property's array size: at() checks only the end of the class's
  // whole list, not the end of the property.
  return testing::show_value(vm, vm.db.entry(entry).defaults.at(record->slot + element));
}

// With Speed=5 under [Engine.Base], Child goes from 100 to 5 because its compiled value equals
// Base's, while Rebel stays at 200. A section of the class's own beats this, so Child ends at 7.
// Level heeds neither Rebel's section nor the System file: of 9, 8 and 3, only the 3 in Base's own
// file counts.
TEST(ApplyConfigDefaults, EdgeCases) {
  const struct {
    const char* what;
    const char* default_ini;
    const char* extra_ini;
    const char* cls;
    const char* property;
    // Index within a static array. It is 0 for a dynamic array too, which is a single value in one
    // slot.
    std::uint64_t element;
    const char* expected;
  } cases[] = {
      {"the class's own value", "", "[Engine.Base]\nSpeed=5", "Base", "Speed", 0, "Int(5)"},
      {"inherited where the compiled defaults agree", "", "[Engine.Base]\nSpeed=5", "Child",
       "Speed", 0, "Int(5)"},
      {"kept where they differ", "", "[Engine.Base]\nSpeed=5", "Rebel", "Speed", 0, "Int(200)"},
      {"the child's own section wins", "[Engine.Child]\nSpeed=7", "[Engine.Base]\nSpeed=5", "Child",
       "Speed", 0, "Int(7)"},
      {"the parent keeps its own", "[Engine.Child]\nSpeed=7", "[Engine.Base]\nSpeed=5", "Base",
       "Speed", 0, "Int(5)"},
      {"each class reads its own file", "[Engine.Base]\nSpeed=8", "", "Base", "Speed", 0,
       "Int(100)"},
      {"global: the declaring class's section and file",
       "[Engine.Rebel]\nLevel=9\n[Engine.Base]\nLevel=8", "[Engine.Base]\nLevel=3", "Rebel",
       "Level", 0, "Int(3)"},
      {"global in the child", "[Engine.Child]\nLevel=9", "[Engine.Base]\nLevel=3", "Child", "Level",
       0, "Int(3)"},
      {"static array by index", "", "[Engine.Base]\nNames[0]=first\nNames[2]=third", "Base",
       "Names", 0, "'first'"},
      {"an index not given", "", "[Engine.Base]\nNames[0]=first\nNames[2]=third", "Base", "Names",
       1, "'None'"},
      {"the last index", "", "[Engine.Base]\nNames[0]=first\nNames[2]=third", "Base", "Names", 2,
       "'third'"},
      {"the plain key is element 0", "", "[Engine.Base]\nNames=bare", "Base", "Names", 0, "'bare'"},
      {"and only element 0", "", "[Engine.Base]\nNames=bare", "Base", "Names", 2, "'None'"},
      {"Names[0] before the plain key", "", "[Engine.Base]\nNames=bare\nNames[0]=indexed", "Base",
       "Names", 0, "'indexed'"},
      {"dynamic array from every line, unparsable ones dropped", "",
       "[Engine.Base]\nCounts=1\nCounts=x\nCounts=3", "Base", "Counts", 0, "Array(Int(1), Int(3))"},
      {"the last occurrence of a key wins", "", "[Engine.Base]\nSpeed=1\nSpeed=2", "Base", "Speed",
       0, "Int(2)"},
      {"an unparsable value leaves the default", "", "[Engine.Base]\nSpeed=fast", "Base", "Speed",
       0, "Int(100)"},
      {"None is the none reference", "", "[Engine.Base]\nTarget=None", "Base", "Target", 0,
       "Object(None)"},
      {"an unresolved path leaves the default", "", "[Engine.Base]\nTarget=Class'Engine.Nowhere'",
       "Base", "Target", 0, "Child"},
      {"a resolved path", "", "[Engine.Base]\nTarget=Class'Engine.Rebel'", "Base", "Target", 0,
       "Rebel"},
      {"struct members by name over the defaults", "", "[Engine.Base]\nAim=(Y=2,X=1)", "Base",
       "Aim", 0, "Struct(Float(1.0), Float(2.0), Float(0.0))"},
      {"not configurable", "", "[Engine.Base]\nPlain=9", "Base", "Plain", 0, "Int(1)"},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh world, because applying the configuration changes the defaults that
    // a further run would start from.
    KitWorld w = defaults_world(c.default_ini, c.extra_ini);
    (void)apply_config_defaults(w.vm(), w.world().config);
    EXPECT_EQ(default_text(w, c.cls, c.property, c.element), c.expected) << c.what;
  }
}

TEST(ApplyConfigDefaults, CountsTheValuesReadAndUpdatesNewObjects) {
  // The total is 3 + 2 + 2. Level counts once for each class although all three take it from the
  // same line, while a value that is merely inherited, such as Base's Counts in Child, adds
  // nothing.
  KitWorld w = defaults_world("[Engine.Child]\nSpeed=7\n[Engine.Rebel]\nNames[1]=b\nNames[9]=z",
                              "[Engine.Base]\nSpeed=5\nCounts=4\nLevel=2");
  // Base: Speed, Counts, Level; Child: Speed (its own), Level; Rebel: Level,
  // Names[1] (Names[9] lies outside the array).
  EXPECT_EQ(apply_config_defaults(w.vm(), w.world().config), 7u);
  // Added after the defaults were changed, so it starts with the configured 2 in place of Rebel's
  // compiled 50.
  const script::ObjId rebel = w.add_actor("Rebel", "Rebel0");
  EXPECT_EQ(w.get(rebel, "Level").as_int(), 2);
}

TEST(ApplyConfigDefaults, ASecondRunStartsFromTheChangedDefaults) {
  KitWorld w = defaults_world("[Engine.Child]\nSpeed=7", "[Engine.Base]\nSpeed=5");
  (void)apply_config_defaults(w.vm(), w.world().config);

  // Child's configured 7 is now its compiled default; Rebel's 200 still is.
  w.world().config.defaults = core::parse_ini("");
  // Child no longer has a section, so only the comparison with Base decides. Base enters this run
  // with 5, Child with 7 and Rebel with 200; neither derived class agrees with Base, so the 9
  // stays in Base and is the one value counted.
  w.world().config.ini_files["extra"] = core::parse_ini("[Engine.Base]\nSpeed=9");
  EXPECT_EQ(apply_config_defaults(w.vm(), w.world().config), 1u);
  EXPECT_EQ(default_text(w, "Base", "Speed", 0), "Int(9)");
  EXPECT_EQ(default_text(w, "Child", "Speed", 0), "Int(7)");
  EXPECT_EQ(default_text(w, "Rebel", "Speed", 0), "Int(200)");

  // Now Base and Child agree on nothing configured: Child follows Base.
  KitWorld v = defaults_world("", "[Engine.Base]\nSpeed=5");
  (void)apply_config_defaults(v.vm(), v.world().config);
  // The first run left 5 in both classes, set directly in Base and inherited in Child. They still
  // agree when this run starts, so the 9 reaches Child too.
  v.world().config.ini_files["extra"] = core::parse_ini("[Engine.Base]\nSpeed=9");
  (void)apply_config_defaults(v.vm(), v.world().config);
  EXPECT_EQ(default_text(v, "Child", "Speed", 0), "Int(9)");
}

}  // namespace
}  // namespace qv7::world
