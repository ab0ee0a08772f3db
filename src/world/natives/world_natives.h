#pragma once
// The registration of the natives that need the running World: spawning,
// destruction, the actor iterators, the state setters, movement, property
// text, localisation, console commands, traces, volume containment, the
// AI's closest navigation point and a few constant answers. The
// level load calls register_world_natives for every level, before it builds
// the World; the sound, interaction, persistent-store, controller and other
// natives are registered after it by their own routines.

#include <span>
#include <string_view>

#include "script/native_fn.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// While this switch is set (any value, even empty) the override rows are
// left out and the scripts' own bodies run.
inline constexpr std::string_view kNoNavOverrideSwitch = "QV7_NO_NAV_OVERRIDE";

enum class WorldNativeKind : std::uint8_t { Plain, Iterator, Override };

// One registration: the full name and the handler of its kind.
struct WorldNativeRow {
  std::string_view name;
  WorldNativeKind kind = WorldNativeKind::Plain;
  script::NativeFn plain = nullptr;
  script::IteratorNativeFn iterator = nullptr;
};

// The rows, in registration order.
std::span<const WorldNativeRow> world_native_table();

// Switches lenient natives on (a native function nobody registered answers
// the zero value of its return type from now on) and registers every row of
// the table in order. Running it again, on the next level load, replaces
// each entry with the same routine.
void register_world_natives(script::Vm& vm);

}  // namespace qv7::world
