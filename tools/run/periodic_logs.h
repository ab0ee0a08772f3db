#pragma once
// Read-only observation of the running level: three logs the driver runs on
// ticks chosen by their periods (a hash of every actor's position, the
// player's pawn, the player's control), and the class listing it runs once
// after the loop. None of them changes the world.

#include <cstdint>
#include <ostream>
#include <span>

#include "core/vec3.h"
#include "run/level_steps.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

inline constexpr std::string_view kStateHashSwitch = "QV7_STATE_HASH";
inline constexpr std::string_view kPawnLogSwitch = "QV7_PAWN_LOG";
inline constexpr std::string_view kStatusLogSwitch = "QV7_STATUS_LOG";
inline constexpr std::string_view kListClassSwitch = "QV7_LIST_CLASS";
inline constexpr std::string_view kListPropsSwitch = "QV7_LIST_PROPS";
inline constexpr std::string_view kListOffsetSwitch = "QV7_LIST_OFFSET";
inline constexpr std::string_view kListEmitterPropsSwitch = "QV7_LIST_EMITTER_PROPS";

// The yaw of the object's "rCurrRotation" in rotator units, 0 to 65535.
std::uint16_t controller_view_yaw(script::Vm& vm, script::ObjId object);

// One actor's part of the state hash.
struct ActorPosition {
  std::uint32_t index = 0;  // its object index
  core::Vec3 at;
};
// SipHash-1-3 with zero keys over 16 bytes per record: the index, then the
// bit patterns of x, y and z, each u32 little-endian.
std::uint64_t position_hash(std::span<const ActorPosition> positions);
// The hash of every actor of the World's list that is not destroyed, with
// its Location, in list order.
std::uint64_t actor_state_hash(script::Vm& vm);

// One pass of each log at tick t, whatever its period.
void print_state_hash(script::Vm& vm, std::uint32_t t, std::ostream& out);
void print_pawn_log(script::Vm& vm, std::uint32_t t, std::ostream& out);
void print_status_log(script::Vm& vm, std::uint32_t t, std::ostream& out);

// The QV7_LIST_CLASS listing with its companion switches.
void list_class_actors(script::Vm& vm, std::ostream& out);

// Tick steps 18 to 20 (each on the ticks its period picks; an unset,
// unparsable or zero period skips it) and after-loop step 3.
void add_periodic_log_steps(LevelSteps& steps);

}  // namespace qv7::run
