// Damaged script packages: every mutation must load what it can and never
// crash, hang or allocate without bound (this suite also runs under ASan and
// UBSan).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/objects.h"
#include "support/script_library.h"
#include "support/tag_writer.h"

namespace qv7::script::test {
namespace {

using testing::ByteVec;
using testing::PropertySpec;
using testing::PropertyType;
using testing::ScriptPackageWriter;
using testing::TagSpec;
namespace tag_type = testing::tag_type;

// A package set held in memory: each package is parsed into the set's cache
// under a made-up path; one that does not parse is listed but fails to load.
package::PackageSet in_memory_set(const std::vector<std::pair<std::string, ByteVec>>& packages) {
  package::PackageSet set;
  for (const auto& [name, bytes] : packages) {
    const std::filesystem::path path = std::filesystem::path("/nonexistent/System") / (name + ".u");
    // The lower-cased name is the key in both maps, so "Core" is filed under "core"; the two
    // entries must share it for the cached package to belong to the listed file.
    const std::string key = core::ascii_lower(name);
    set.files[key] = path;
    auto parsed = package::parse_package(name, path, bytes);
    if (parsed.ok()) {
      set.package_cache[key] = std::make_shared<const package::Package>(std::move(*parsed));
    }
  }
  return set;
}

// Builds the package "Rich": one class with fixed-array, struct, dynamic-array, object and name
// properties, a function, a state with a function of its own, tagged defaults and a separate
// object. The variety gives a damaged byte many kinds of record to land in.
ByteVec rich_package() {
  ScriptPackageWriter w;
  using T = PropertyType;
  const package::ObjRef thing = w.add_class({.name = "Thing", .super = testing::import_core_object(w)});
  const package::ObjRef vector = testing::import_core_struct(w, "Vector");
  w.add_property(thing, {.name = "Count", .type = T::Int, .array_dim = 3});
  w.add_property(thing, {.name = "Where", .type = T::Struct, .ref = vector});
  w.add_property(thing, {.name = "Box", .type = T::Struct, .ref = testing::import_core_struct(w, "Box")});
  w.add_property(thing, {.name = "Plane", .type = T::Struct, .ref = testing::import_core_struct(w, "Plane")});
  w.add_property(thing, {.name = "Ints", .type = T::Array, .inner = {{.name = "Ints", .type = T::Int}}});
  w.add_property(thing, {.name = "Who", .type = T::Object, .ref = thing});
  w.add_property(thing, {.name = "Label", .type = T::Name});
  w.add_function(thing, {.name = "Fire", .params = {testing::param("Power", T::Int)}});
  const package::ObjRef idle = w.add_state(thing, {.name = "Idle"});
  w.add_function(idle, {.name = "Begin"});
  // Count has three elements, so array_index 1 gives the value 4 to the second one. The other tags
  // each need a different payload: raw struct bytes, an object reference and a name.
  w.set_defaults(thing, {TagSpec{.name = w.name("Count"), .type = tag_type::kInt,
                                 .data = testing::le_i32(4), .array_index = 1},
                         TagSpec{.name = w.name("Where"), .type = tag_type::kStruct,
                                 .data = ByteVec(12, 0x3F), .struct_name = w.name("Vector")},
                         TagSpec{.name = w.name("Who"), .type = tag_type::kObject,
                                 .data = testing::compact_bytes(thing)},
                         TagSpec{.name = w.name("Label"), .type = tag_type::kName,
                                 .data = testing::compact_bytes(w.name("Fire"))}});
  // An object of class Thing with its own Count tag, so the exports also hold tagged data outside
  // the class defaults.
  w.add_object(thing, 0, "Widget", {TagSpec{.name = w.name("Count"), .type = tag_type::kInt,
                                            .data = testing::le_i32(9)}});
  return w.build().bytes;
}

// Loads everything, then makes every export's object live.
void exercise(std::vector<std::pair<std::string, ByteVec>> packages) {
  package::PackageSet set = in_memory_set(packages);
  ClassDb db(set);
  index_all_exports(db);
  // The truncation runs pass no Engine package, so this lookup may find nothing; the optional is
  // handed on as it is.
  const std::optional<EntryIndex> actor = db.find_class_by_name("Actor");
  for (const auto& [name, bytes] : packages) {
    // A damaged package may be refused here, which is an accepted outcome; the others are still
    // walked.
    auto loaded = package::package_set_load(set, name);
    if (!loaded.ok()) continue;
    for (std::size_t i = 0; i < (*loaded)->exports.size(); ++i) {
      // The results of the calls on this object are dropped, since a damaged export may fail to
      // load. The test is that each call returns.
      const ObjId id = db.object_for_export(**loaded, i);
      (void)instantiate_object(db, id, actor);
      (void)object_name(db, id);
      (void)load_object(db, *loaded, i);
    }
  }
  // An ASSERT in this helper leaves only the helper, so after a failure the caller goes on to its
  // next mutation, and the SCOPED_TRACE there tells which one failed.
  ASSERT_LE(db.load_notes.size(), ClassDb::kMaxLoadNotes);
  for (EntryIndex e = 0; e < db.entry_count(); ++e) {
    // Each entry must hold exactly one default per slot, whatever the damage, and the next check
    // caps the slots so that a corrupted array size cannot inflate an entry.
    ASSERT_EQ(db.entry(e).defaults.size(), db.entry(e).slot_count);
    ASSERT_LE(db.entry(e).slot_count, kMaxEntrySlots);
    if (db.entry(e).kind == EntryKind::Function) (void)function_full_name(db, e);
  }
}

TEST(ScriptRobustness, MutatedPackagesLoadWithoutFaults) {
  const ByteVec core = testing::core_library().writer.build().bytes;
  const ByteVec engine = testing::engine_library().writer.build().bytes;
  const ByteVec rich = rich_package();
  // The undamaged set runs first, so a failure without a trace message points at the packages or
  // the helper and not at a mutation.
  exercise({{"Core", core}, {"Engine", engine}, {"Rich", rich}});

  constexpr int kMutations = 200;
  for (int i = 0; i < kMutations; ++i) {
    // Odd rounds damage Rich and even rounds damage Core. Working on a fresh copy keeps the
    // changes from adding up.
    ByteVec damaged = i % 2 ? rich : core;
    // Deterministic single-byte changes spread over the whole file.
    const std::size_t at = (static_cast<std::size_t>(i) * 7919u) % damaged.size();
    // The cast keeps the low eight bits: round 7 gives 7 * 37 + 11 = 270, stored as 14. Where the
    // byte already has that value, the round changes nothing.
    damaged[at] = static_cast<std::uint8_t>(i * 37 + 11);
    SCOPED_TRACE(::testing::Message() << "mutation " << i << " at " << at);
    if (i % 2) {
      exercise({{"Core", core}, {"Engine", engine}, {"Rich", damaged}});
    } else {
      exercise({{"Core", damaged}, {"Engine", engine}, {"Rich", rich}});
    }
  }
  // Starts with an empty file and stays below the full size: 30 bytes would be cut to 0, 13 and
  // 26.
  for (std::size_t length = 0; length < rich.size(); length += 13) {
    SCOPED_TRACE(::testing::Message() << "truncated to " << length);
    exercise({{"Core", core}, {"Rich", ByteVec(rich.begin(), rich.begin() + length)}});
  }
}

}  // namespace
}  // namespace qv7::script::test
