#pragma once
// The hostile game's cases that grow memory within every item cap: many
// values each under its cap (big texts in arrays, structs and the
// properties of new objects, one huge length of a wide struct), and growth
// no item cap counts (Localize's stand-in text, names, parsed property
// text, log lines, destroyed actors, frames, the rows of nested loops,
// objects of a class with a large static array, the sound queue). Each
// PostBeginPlay must end with the memory budget's error or the cap it runs
// into.
// world_kit/hostile_game.cpp writes them with the other cases.

#include <string_view>
#include <vector>

#include "support/world_kit/hostile_game.h"
#include "support/world_kit/world_kit.h"

namespace qv7::testing {

const std::vector<HostileCase>& memory_hostile_cases();

// What the memory cases share: the natives they call and the classes they
// make, declared once in the kit before the cases' own classes.
struct MemoryHostileParts {
  ObjRef plain = 0;    // a non-actor class with nothing of its own
  ObjRef holder = 0;   // a non-actor class with four Str properties
  ObjRef holder_texts[4] = {};
  ObjRef wide_holder = 0;  // a non-actor class with a large static array
  ObjRef wide_actor = 0;   // an actor class with a large static array
  ObjRef carrier = 0;      // an actor class with a Str property
  ObjRef carrier_text = 0;
  ObjRef all_actors = 0;  // Actor.AllActors
  ObjRef wide = 0;        // a struct of thousands of members
  ObjRef pair = 0;        // a struct of two Str members
  ObjRef pair_a = 0;
  ObjRef pair_b = 0;
};

MemoryHostileParts add_memory_hostile_parts(WorldKit& kit);

// The properties and functions of the case's class `cls` (named after the
// case's map), PostBeginPlay among them.
void add_memory_hostile_case(WorldKit& kit, const MemoryHostileParts& parts, ObjRef cls,
                             std::string_view map);

}  // namespace qv7::testing
