/*
 * Checks the natives that read and write an object's properties as text, copy an object, load one
 * by path, look up localized text and run a console command. Most tests start from a world with a
 * Gadget class that has a property of several kinds, and call the native functions directly.
 * Values go in through the kit or the setter native and come back through get_text, so the tests
 * of setting and copying also rely on the getter. Failures mostly show as an empty text, None or
 * no change rather than an error.
 */
#include "world/natives/object_natives.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/ini.h"
#include "script/native_registry.h"
#include "script/vm.h"
#include "support/world_kit/natives_kit.h"
#include "world/lib/world.h"
#include "world/natives/actor_iterators.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using T = testing::PropertyType;

// The result keeps its shown form, so expectations are written as Str("42"), not 42. An error
// would appear as a different text and fail the comparison.
std::string get_text(KitWorld& w, std::optional<ObjId> self, std::string name) {
  std::vector<Value> args{Value::of_str(std::move(name))};
  return testing::show_result(w.vm(), native_get_property_text(w.vm(), self, args));
}

KitWorld gadget_world() {
  testing::ActorKit parts = testing::natives_kit_parts();
  const testing::ObjRef gadget = parts.kit.add_class({.name = "Gadget"});
  for (const auto& [name, type] : std::vector<std::pair<const char*, T>>{
           {"Count", T::Int}, {"Ratio", T::Float}, {"Level", T::Byte}, {"Label", T::Str},
           {"Kind", T::Name}, {"Armed", T::Bool}}) {
    parts.kit.add_property(gadget, testing::kit_field(name, type));
  }
  // An Object property also needs the class it may hold, so it cannot join the loop of plain types
  // above.
  parts.kit.add_property(gadget, testing::kit_field("Friend", T::Object, parts.kit.actor));
  return testing::build_natives_world(parts);
}

TEST(ObjectNatives, GetPropertyTextRendersEachKind) {
  KitWorld w = gadget_world();
  const ObjId g = w.add_actor("Gadget", "Gadget0");
  const ObjId other = w.add_actor("Thing", "Other");
  const struct {
    const char* property;
    Value value;
    const char* text;
  } cases[] = {
      {"Armed", Value::of_bool(true), "True"},
      {"Armed", Value::of_bool(false), "False"},
      {"Count", Value::of_int(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
      {"Level", Value::of_byte(200), "200"},
      {"Ratio", Value::of_float(0.5f), "0.500000"},
      {"Label", Value::of_str("hi there"), "hi there"},
      {"Kind", Value::of_name(w.vm().db.intern_name("Spark")), "Spark"},
      {"Kind", Value::of_name(script::Name{0xFFFFFF}), "<bad name>"},
      {"Friend", Value::of_object(other), "Other"},
      {"Friend", Value::none_object(), ""},
      {"Friend", Value::of_object(ObjId{0xFFFFFF}), ""},
      {"Location", Value::vector(1, 2, 3), ""},
  };
  for (const auto& c : cases) {
    // The last rows share one answer: a None object, an id with no object behind it and a vector
    // all give an empty text, while a bad name id gives a visible marker.
    w.set(g, c.property, c.value);
    EXPECT_EQ(get_text(w, g, c.property), fmt::format("Str(\"{}\")", c.text)) << c.property;
  }
  // An unknown property and a missing object also answer an empty text, so a caller cannot tell
  // them from an empty Str property.
  EXPECT_EQ(get_text(w, g, "NoSuchProperty"), "Str(\"\")");
  EXPECT_EQ(get_text(w, std::nullopt, "Count"), "Str(\"\")");
}

TEST(ObjectNatives, SetPropertyTextParsesByTypeAndFailsSilently) {
  KitWorld w = gadget_world();
  const ObjId g = w.add_actor("Gadget", "Gadget0");
  w.set(g, "Count", Value::of_int(5));
  // The rows run in order on one gadget and build on each other: Count goes from 5 to 42, then to
  // -7, and the two failing rows must leave it at -7.
  const struct {
    const char* property;
    const char* text;
    const char* count_after;  // GetPropertyText of Count afterwards
  } cases[] = {
      {"Count", "42", "42"},
      {"count", " -7 ", "-7"},     // names ignore case; texts are trimmed
      {"Count", "many", "-7"},     // does not parse: nothing changes
      {"Missing", "1", "-7"},      // no such property
  };
  for (const auto& c : cases) {
    std::vector<Value> args{Value::of_str(c.property), Value::of_str(c.text)};
    // The native answers Empty whether or not it changed anything, so reading Count back is what
    // tells success from failure.
    EXPECT_EQ(testing::show_result(w.vm(), native_set_property_text(w.vm(), g, args)), "Empty") << c.text;
    EXPECT_EQ(get_text(w, g, "Count"), fmt::format("Str(\"{}\")", c.count_after)) << c.text;
  }

  // A name no package used is neither found nor added to the name table.
  const std::size_t names = w.vm().db.names.size();
  std::vector<Value> unknown{Value::of_str("NeverSeenAnywhereQ"), Value::of_str("1")};
  ASSERT_TRUE(native_set_property_text(w.vm(), g, unknown).ok());
  EXPECT_EQ(get_text(w, g, "NeverSeenAnywhereQ"), "Str(\"\")");
  // Interning the name in either call would raise this count, although the answers above would
  // look the same. Both natives must look names up without adding them.
  EXPECT_EQ(w.vm().db.names.size(), names);
  EXPECT_FALSE(w.vm().db.find_name("NeverSeenAnywhereQ").has_value());
}

TEST(ObjectNatives, CopyMakesAnObjectNoIteratorReturns) {
  KitWorld w = gadget_world();
  const ObjId g = w.add_actor("Gadget", "Gadget0");
  w.set(g, "Label", Value::of_str("original"));
  std::vector<Value> none;
  script::NativeResult copied = native_copy(w.vm(), g, none);
  ASSERT_TRUE(copied.ok());
  const std::optional<ObjId> copy = copied.value().as_object();
  ASSERT_TRUE(copy.has_value());
  EXPECT_NE(*copy, g);
  EXPECT_EQ(get_text(w, *copy, "Label"), "Str(\"original\")");
  // Changing the source after the copy shows that the copy holds its own Label and does not share
  // the source's.
  w.set(g, "Label", Value::of_str("changed"));
  EXPECT_EQ(get_text(w, *copy, "Label"), "Str(\"original\")");
  for (ObjId actor : collect_actors(w.vm(), std::nullopt, script::kNoneName)) {
    EXPECT_NE(actor, *copy);
  }
  // A class object has no values to copy.
  const ObjId class_object = w.vm().db.entry(w.cls("Gadget")).class_object;
  // A class object and a missing object both give None as an ordinary result, not an error.
  EXPECT_EQ(testing::show_result(w.vm(), native_copy(w.vm(), class_object, none)), "Object(None)");
  EXPECT_EQ(testing::show_result(w.vm(), native_copy(w.vm(), std::nullopt, none)), "Object(None)");
}

TEST(ObjectNatives, DynamicLoadObject) {
  KitWorld w = gadget_world();
  const Value pawn_class = Value::of_object(w.vm().db.entry(w.cls("Pawn")).class_object);
  // The arguments are the path, a class filter and a quiet flag. A failed load answers None either
  // way; with the flag true it adds no log line, and with it false or absent it adds one.
  const struct {
    std::vector<Value> args;
    std::string answer;
    std::vector<std::string> log;
  } cases[] = {
      {{Value::of_str("Engine.Thing")}, "Thing", {}},
      {{Value::of_str("Engine.Thing"), Value::none_object()}, "Thing", {}},
      // The class filter: the export is a Class, not a Pawn.
      {{Value::of_str("Engine.Thing"), pawn_class},
       "Object(None)",
       {"DynamicLoadObject: Engine.Thing not found"}},
      {{Value::of_str("Engine.Nothing")}, "Object(None)",
       {"DynamicLoadObject: Engine.Nothing not found"}},
      {{Value::of_str("Engine.Nothing"), Value(), Value::of_bool(true)}, "Object(None)", {}},
      {{Value::of_str("NoPackage.Thing"), Value(), Value::of_bool(false)}, "Object(None)",
       {"DynamicLoadObject: NoPackage.Thing not found"}},
  };
  for (const auto& c : cases) {
    // The script log grows across the rows, so only the lines added after this point belong to the
    // current call.
    const std::size_t log_start = w.vm().script_log.size();
    std::vector<Value> args = c.args;
    EXPECT_EQ(testing::show_result(w.vm(), native_dynamic_load_object(w.vm(), std::nullopt, args)), c.answer)
        << c.answer;
    EXPECT_EQ(std::vector<std::string>(w.vm().script_log.begin() + log_start,
                                       w.vm().script_log.end()),
              c.log);
  }
}

TEST(ObjectNatives, LocalizeFallsBackToAMarkedKey) {
  KitWorld w = gadget_world();
  w.world().config.language = "int";
  // Filling the cache by hand spares the test a file on disk. The key is the lower-cased file name
  // plus the language, so "Menu" with "int" is found as "menu.int".
  w.world().config.loc_cache["menu.int"] = core::parse_ini("[Main]\nStart=Begin the game\n");
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"Start", "Begin the game"},
      {"Title", "<?int?Menu.Main.Title?>"},
  };
  for (const auto& c : cases) {
    // The order is section, key, file, while the fallback text puts the language first and then
    // file, section and key: "Title" gives <?int?Menu.Main.Title?>.
    std::vector<Value> args{Value::of_str("Main"), Value::of_str(c.key), Value::of_str("Menu")};
    EXPECT_EQ(testing::show_result(w.vm(), native_localize(w.vm(), std::nullopt, args)),
              fmt::format("Str(\"{}\")", c.text));
  }
}

TEST(ObjectNatives, ConsoleCommandAnswersForBothNames) {
  KitWorld w = gadget_world();
  for (const char* name : {"actor.consolecommand", "playercontroller.consolecommand"}) {
    std::vector<Value> args{Value::of_str("EXIT")};
    // Fetching the function from the table by its lower-case name checks the registration along
    // with the answer, which is an empty text even without an object.
    EXPECT_EQ(testing::show_result(w.vm(), w.vm().plain_natives.at(name)(w.vm(), std::nullopt, args)), "Str(\"\")")
        << name;
  }
}

}  // namespace
}  // namespace qv7::world
