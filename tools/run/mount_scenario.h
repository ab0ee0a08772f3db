#pragma once
// The climb scenario of a level run: once the player walks, places from
// which the pawn could climb are found (by a MountVolume, around a named
// actor or around a point) and tried one after another, each trial putting
// the pawn there, walking it at the wall with the W key and watching for a
// climbing state. The scenario ends the run itself.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "run/climb_scan.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// N@TICK (the Nth MountVolume), @NAME@TICK (the actor whose name ends in
// ".NAME") or =X,Y,Z@TICK (a point): read once, before the first tick.
inline constexpr std::string_view kMountTestSwitch = "QV7_MOUNT_TEST";
// The trial length in ticks (unsigned; unset, unparsable or 0 give 60).
inline constexpr std::string_view kMountTrialSwitch = "QV7_MOUNT_TRIAL";
// Presence: the walk lasts the whole trial, not 40 ticks.
inline constexpr std::string_view kMountWalkSwitch = "QV7_MOUNT_WALK";
// Keep only place K (unsigned) of the name and point forms' lists.
inline constexpr std::string_view kMountOnlySwitch = "QV7_MOUNT_ONLY";
// Presence: print the ground profile ahead of each place.
inline constexpr std::string_view kMountProfileSwitch = "QV7_MOUNT_PROFILE";
// Presence: the pawn report also on the trial's ticks 80 to 110.
inline constexpr std::string_view kMountFineSwitch = "QV7_MOUNT_FINE";

// The class whose actors the volume form counts.
inline constexpr std::string_view kMountVolumeClass = "MountVolume";
// volume_number of the point form.
inline constexpr std::uint64_t kMountPointForm = ~std::uint64_t{0};

struct MountTestPlan {
  std::vector<ClimbPlace> places;  // filled when the trials start
  // None for the volume form; the name for the name form; for the point
  // form "=" and the three coordinates ("={},{},{}"), which read back exactly.
  // A name may begin with "=" as well: volume_number tells the point form.
  std::optional<std::string> target;
  std::uint32_t phase = 0;  // 0 waiting or setting up, 1 trials
  std::uint32_t trial_start = 0;
  std::uint64_t volume_number = 0;  // the volume form's index; kMountPointForm for a point
  std::uint32_t start_tick = 0;     // moved on while the player does not walk yet
};

// The switch's text as a plan; none when it is malformed.
std::optional<MountTestPlan> parse_mount_test(std::string_view text);
// QV7_MOUNT_TEST as a plan; none when unset or malformed.
std::optional<MountTestPlan> mount_test_from_env();

// QV7_MOUNT_TRIAL, read at every use.
std::uint32_t mount_trial();

// One tick of the scenario, before the world's own tick t. Its report goes
// to `out`; an exit code ends the run: 0 after a climb held to the end of a
// trial or when the places are used up, 2 without a MountVolume class, 3
// when the volume or actor is missing.
std::optional<std::uint32_t> mount_test_tick(script::Vm& vm, MountTestPlan& plan, std::uint32_t t,
                                             std::ostream& out, const ClimbProbes& probes);

}  // namespace qv7::run
