#pragma once
// A game-specific hook of the tick: book enemies (RirizavIdaz actors) that
// wait for a fight nobody started get it started through the hero's
// TrailingCharFightWithHero event, at most three times per book in the run.

#include <span>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Runs the hook over the tick's copy of the actor list.
void book_fight_hook(script::Vm& vm, std::span<const script::ObjId> actors);

}  // namespace qv7::world
