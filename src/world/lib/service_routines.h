#pragma once
// Small routines the tick, the level load, travel, the console executor,
// the save code and the animation code call; each computes one thing for
// its caller. The debug switches they read are the core's cached ones
// (core/env.h); the travel slots are in world/lib/travel_state.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "script/ids.h"
#include "script/property_type.h"

namespace qv7::assets {
struct AnimSequence;
}
namespace qv7::package {
struct Package;
struct PackageSet;
}  // namespace qv7::package
namespace qv7::script {
class ClassDb;
class Vm;
}  // namespace qv7::script

namespace qv7::world {

// Adds one to the actor's counter (per thread, starting from 0) and returns
// the new count: 1 on the first call for an actor.
std::uint32_t bump_actor_counter(script::ObjId actor);
// Forgets every count. For tests only: the program's counts last the run.
void reset_actor_counters();

// The actors, in order, that are not destroyed and whose class is
// `class_entry` or descends from it.
std::vector<script::ObjId> filter_actors_of_class(script::Vm& vm,
                                                  std::span<const script::ObjId> actors,
                                                  script::EntryIndex class_entry);

// Adds to `out` every actor of the list that is world geometry and carries
// no static mesh (their triangles get baked bounds).
void collect_world_geometry_actors(
    script::Vm& vm, std::span<const script::ObjId> actors,
    std::unordered_set<script::ObjId, script::IdHash>& out);

// The first export of `package` at the dotted path ("Group.Name", with an
// optional "@Class" asking for that export class) whose class's package
// has `required_class` in its name table. The outer chain must end where
// the path does. Names compare ignoring ASCII case.
std::optional<std::size_t> find_loaded_object_by_path(package::PackageSet& set,
                                                      const package::Package& package,
                                                      std::string_view path,
                                                      std::string_view required_class);

// Property flag of the properties that travel with the player.
inline constexpr std::uint32_t kTravelPropertyFlag = 0x10000;

// Copies of the class's travel properties, in declaration order.
std::vector<script::PropertyRecord> collect_travel_properties(const script::ClassDb& db,
                                                              script::EntryIndex class_entry);

// The pieces of the text between runs of Unicode white space (U+00A0
// included), in order, none of them empty: the console executor's words.
std::vector<std::string> split_words(std::string_view text);
// The words joined by single blanks.
std::string join_words(std::span<const std::string> words);

// Inserts each object's Name text ("<bad name>" out of range), a later
// entry of the same id replacing an earlier one.
void object_name_map(script::Vm& vm, std::span<const script::ObjId> objects,
                     std::unordered_map<script::ObjId, std::string, script::IdHash>& out);

// Appends one integer per property name: Byte and Bool their byte, Int
// itself, Float truncated and saturated (NaN 0), anything else 0.
void int_property_values(script::Vm& vm, script::ObjId object,
                         std::span<const std::string_view> names, std::vector<std::int32_t>& out);

// "frame->Name" per notify: the time fraction times the sequence's frame
// count with one decimal, and the notify's name text.
std::vector<std::string> notify_texts(script::Vm& vm, const assets::AnimSequence& sequence,
                                      std::span<const std::pair<float, script::Name>> notifies);

}  // namespace qv7::world
