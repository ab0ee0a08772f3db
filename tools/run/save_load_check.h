#pragma once
// The save-and-reload comparison of a level run: at one tick the level is
// described, saved into a scratch slot, loaded back from it, described
// again, and what changed is reported. The run goes on with the reloaded
// level (or, when the save fails, with the level as it was).

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "script/value.h"
#include "script/vm.h"
#include "world/save/save_error.h"

namespace qv7::run {

// The tick (an unsigned number) after which the comparison runs.
inline constexpr std::string_view kSaveLoadSwitch = "QV7_SAVELOAD";
// The scratch slot the level is saved into.
inline constexpr std::int32_t kSaveLoadSlot = 98;
// Differences printed of the actors, and of each value list.
inline constexpr std::size_t kSaveLoadActorLines = 40;
inline constexpr std::size_t kSaveLoadValueLines = 12;
// Longer value texts are cut for the controller's comparison.
inline constexpr std::size_t kShortValueBytes = 160;

// Actor name to its description line, in byte order of the names.
using ActorTable = std::map<std::string, std::string>;

// What the comparison compares of one level.
struct LevelSnapshot {
  ActorTable actors;
  std::vector<std::string> level_values;       // the LevelInfo's, in full
  std::vector<std::string> controller_values;  // the player controller's, shortened
  // Slot to property name of the controller's class; none when there is
  // no player controller or its object has no class.
  std::optional<std::map<std::uint64_t, std::string>> controller_slot_names;
};

// One line per live actor in the World's order, keyed by the name in its
// name slot (a later actor of the same name replaces an earlier one):
// "{class} state={} mesh={} hidden={} collide={} block={} draw={} phys={}
// at=({x},{y},{z})", the coordinates rounded to whole numbers.
ActorTable describe_actor_state(script::Vm& vm);

// The value's debug text; past kShortValueBytes cut at the last character
// boundary at or below that byte and followed by "...".
std::string shorten_value(const script::Value& value);

LevelSnapshot take_level_snapshot(script::Vm& vm);

// The report after a reload, from the two snapshots alone: the actor
// counts, the CHANGED, GONE and NEW actors (40 lines at most), then the
// level's and the controller's values (12 differing slots at most each).
std::string save_load_differences(const LevelSnapshot& before, const LevelSnapshot& after);

// The whole comparison. The reload loads the level package now running.
// A file the user keeps in the scratch slot is moved aside before the save
// and put back afterwards, whether the reload worked or not. A save that is
// not written is reported as "saveload: slot 98 could not be saved:
// {file}: {reason}" with no reload, and is the result's error.
world::SaveResult save_load_check(script::Vm& vm, std::ostream& out);

}  // namespace qv7::run
