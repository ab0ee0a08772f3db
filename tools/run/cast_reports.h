#pragma once
// What the cast scenario prints while the level ticks: the live spells,
// the spell cursor, the direct cast, and the result lines that end it.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "run/cast_plan.h"
#include "run/level_steps.h"
#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// "{state}@{tick}" per entry, in order.
std::vector<std::string> state_history_text(const std::vector<CastHistoryEntry>& history);

// One line per live actor that is a baseSpell, in world order; nothing
// when the game has no such class.
void report_spell_actor(script::Vm& vm, std::uint32_t r, std::ostream& out);

// The first SpellCursor's two lines, or "cast: no cursor actor"; nothing
// when the game has no such class.
void report_spell_cursor(script::Vm& vm, std::ostream& out);

// Spawns the spell class at the target, initialises it with the pawn,
// the target and the pawn's weapon, and launches it; prints what it made.
// A class that does not exist does nothing.
void cast_direct_hit(script::Vm& vm, std::string_view spell_class, script::ObjId pawn, script::ObjId target,
                     std::ostream& out);

// The actors made since the target was chosen, the caster, the result line
// and the flame trigger's history; then the run ends with exit code 0.
LevelExitCode report_cast_result(script::Vm& vm, const CastTestPlan& plan, script::ObjId target,
                                 std::ostream& out);

// The texts a name list reads as: for an Array one text per element (an
// object's name, a name in single quotes, or the diagnostic form), for
// anything else none.
std::vector<std::string> name_list(const script::Vm& vm, const script::Value& value);

// The number of elements of an Array value; 0 for any other value.
std::size_t array_element_count(const script::Value& value);

// The text of a property read as a vector (world::actor_vector).
std::string vector_property_text(script::Vm& vm, script::ObjId object, std::string_view property);

// The name in the slot of the object the property references; none when it
// references none.
std::optional<std::string> referenced_slot_name(script::Vm& vm, script::ObjId object, std::string_view property);

}  // namespace qv7::run
