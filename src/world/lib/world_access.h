#pragma once
// Reaching the World from the Vm that owns it.
//
//   World& world = world_of(vm);                     // engine code: a level must be loaded
//   QV7_TRY(World* world, checked_world(vm));        // natives: fail the script call instead
//
// The host slot holds at most one object; the World is told by its type.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "script/script_error.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct World;

inline constexpr std::string_view kNoWorldLoaded = "no world loaded";

// The attached World. None attached is a broken invariant of the engine
// code that calls this (a driver ticking without a level): the program stops
// with "no world loaded".
World& world_of(script::Vm& vm);

// For natives and engine calls reached from script: the attached World, or
// the script error "no world loaded", which fails that call and lets the
// program go on.
script::SResult<World*> checked_world(script::Vm& vm);

// The attached World, or null.
World* attached_world(script::Vm& vm);

// Stores the World in the Vm's host slot, releasing whatever it held.
void attach_world(script::Vm& vm, std::unique_ptr<World> world);
// Takes the World out, leaving the slot empty; null when none is attached.
std::unique_ptr<World> detach_world(script::Vm& vm);

// The error log keeps this many lines, each cut to core::kLogLineBytes;
// later lines are dropped.
inline constexpr std::size_t kErrorLogCap = 1000;
void append_error_log(World& world, std::string line);

}  // namespace qv7::world
