// Configuration texts (ini values, console settings, SetPropertyText) turned
// into values for a property of every type, and the comma splitter under
// them. Any text must give a value or nothing, without a fault.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a few texts of each form there as
// the seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_seeds.h"
#include "support/world_kit/world_kit.h"
#include "world/config/property_text.h"

using namespace qv7;

namespace {

using T = testing::PropertyType;

// Texts intern names; a fresh runtime now and then keeps the name table
// from growing for the whole run.
constexpr int kInputsPerWorld = 1024;

testing::KitWorld property_text_world() {
  testing::WorldKit kit;
  const testing::ObjRef inner = kit.add_class({.name = "Inner", .super = kit.object});
  const testing::ObjRef nested = kit.add_struct(
      inner, {.name = "Nested",
              .properties = {
                  {.name = "Where", .type = T::Struct, .ref = kit.vector},
                  {.name = "Tags", .type = T::Array, .inner = {{.name = "Tags", .type = T::Name}}},
                  {.name = "Level", .type = T::Byte, .array_dim = 2}}});
  const testing::ObjRef holder = kit.add_class({.name = "Holder"});
  for (const T type :
       {T::Byte, T::Int, T::Bool, T::Float, T::Name, T::Str, T::Pointer, T::Delegate}) {
    kit.add_property(holder,
                     {.name = std::string(testing::property_class_name(type)), .type = type});
  }
  kit.add_property(holder, {.name = "AnObject", .type = T::Object, .ref = kit.object});
  kit.add_property(holder,
                   {.name = "AClass", .type = T::Class, .ref = kit.object, .ref2 = kit.actor});
  kit.add_property(holder, {.name = "AColor", .type = T::Struct, .ref = kit.color});
  kit.add_property(holder, {.name = "ANested", .type = T::Struct, .ref = nested});
  kit.add_property(holder,
                   {.name = "Ints", .type = T::Array, .inner = {{.name = "Ints", .type = T::Int}}});
  kit.add_property(holder, {.name = "Nests",
                            .type = T::Array,
                            .inner = {{.name = "Nests", .type = T::Struct, .ref = nested}}});
  kit.add_property(holder, {.name = "Marks",
                            .type = T::FixedArray,
                            .count = 3,
                            .inner = {{.name = "Marks", .type = T::Float}}});
  kit.add_property(holder, {.name = "Slots", .type = T::Str, .array_dim = 4});
  kit.add_property(
      holder, {.name = "Scores",
               .type = T::Map,
               .inner = {{.name = "Key", .type = T::Name}, {.name = "Value", .type = T::Int}}});
  return kit.build();
}

void write_property_text_seeds() {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return;
  const std::vector<std::string_view> texts = {"12.5abc",
                                               "-3000000000",
                                               "YES",
                                               "\"Two Words\"",
                                               "Class'Engine.Actor'",
                                               "none",
                                               "(X=1,Y=2,Z=3)",
                                               "(R=255,G=0,B=9,A=1)",
                                               "((Where=(X=1),Tags=(a,b),Level=3),(Level=9))",
                                               "1,\"2,3\",(4,5),",
                                               ")(\"(",
                                               ""};
  fuzzing::write_text_seeds(*seeds, "text", texts);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_property_text_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::optional<testing::KitWorld> world;
  static int inputs = 0;
  if (!world || ++inputs % kInputsPerWorld == 0) world.emplace(property_text_world());
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)world::split_top_level_commas(text);

  script::Vm& vm = world->vm();
  const script::EntryIndex holder = world->cls("Holder");
  // Copied: parsing may load classes, which moves the entry table.
  const std::vector<script::PropertyRecord> properties = vm.db.entry(holder).properties;
  for (const script::PropertyRecord& property : properties) {
    (void)world::parse_property_text(vm, property, text);
  }
  return 0;
}
