#pragma once
// The reports the driver prints once after the tick loop, before its
// summary line: pawns drawn in the air, the particle systems' live counts,
// and the sound commands the run queued (no program plays them: this is
// where they become visible).

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/vec3.h"
#include "run/level_steps.h"
#include "world/lib/audio_state.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

inline constexpr std::string_view kFloatCheckSwitch = "QV7_FLOAT_CHECK";
inline constexpr std::string_view kParticleListSwitch = "QV7_PARTICLE_LIST";
inline constexpr std::string_view kAudioDebugSwitch = "QV7_AUDIO_DEBUG";

// One particle system of the world, as the particle list shows it.
struct EmitterRecord {
  std::string name;  // "{actor's own name}#{sub-emitter slot}"
  core::Vec3 location;  // the owning actor's
  std::uint64_t alive = 0;
};
// Every particle system of the world, sorted by name in byte order (equal
// names keep the ascending (actor, slot) order). Needs an attached World.
std::vector<EmitterRecord> particle_emitter_records(script::Vm& vm);

// "floating: ..." lines for the visible pawns with a mesh that are drawn
// more than 6 units above the floor under them, or over no floor within 400
// units, in actor order.
std::vector<std::string> floating_pawn_lines(script::Vm& vm);

// The world's queued sound commands, in queue order; the queue is empty
// afterwards. Needs an attached World.
std::vector<world::AudioEvent> take_audio_events(script::Vm& vm);

// The sound's dotted object path when its package loads, else
// "{package}#{export index}".
std::string object_ref_text(script::Vm& vm, const world::SoundRef& sound);

// The one-line debug form of a command: its variant name and its fields in
// record form, e.g. StopMusic { handle: 3, fade_out: 2.0 }.
std::string audio_event_debug(const world::AudioEvent& event);

// "particles alive: {}", then the QV7_PARTICLE_LIST lines whose name holds
// the filter (ASCII letters compared without case).
void report_particles(script::Vm& vm, std::ostream& out);

// The QV7_AUDIO_DEBUG report (drains the queue).
void report_audio_events(script::Vm& vm, std::ostream& out);

// After-loop step 4.
void add_end_report_steps(LevelSteps& steps);

}  // namespace qv7::run
