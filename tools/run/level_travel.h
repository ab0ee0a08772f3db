#pragma once
// Level travel between the driver's ticks: the change of level the last
// tick asked for is carried out, and the run goes on with whatever level is
// attached afterwards.

#include <ostream>

#include "script/vm.h"

namespace qv7::run {

// Prints "after travel: ..." lines when present.
inline constexpr std::string_view kTravelDebugSwitch = "QV7_TRAVEL_DEBUG";

// Takes the World's pending travel URL and travels to it, printing whether
// that worked. True when a travel was pending, whether or not it succeeded.
bool apply_pending_travel(script::Vm& vm, std::ostream& out);

// The pawn's answer to GetInventoryCount('Jellybean'): how many beans the
// player carries, as the game says (Empty when it does not answer).
script::Value bean_count(script::Vm& vm, script::ObjId pawn);

}  // namespace qv7::run
