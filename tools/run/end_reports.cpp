/*
 * Prints what a finished tick loop left behind: pawns whose mesh is drawn off the floor, the count
 * of live particles, and the queued sound commands. Collecting is kept apart from printing, so
 * floating_pawn_lines, particle_emitter_records and audio_event_debug give their results without a
 * stream. The last function hangs the three reports on after-loop step 4, where two of them wait
 * for an environment switch. Reading the sound queue empties it, so a second reader in the same
 * run finds only what was queued since.
 */
#include "run/end_reports.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "audio/bink_container.h"
#include "audio/wav.h"
#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/overload.h"
#include "core/text.h"
#include "core/vec3_text.h"
#include "package/set.h"
#include "run/probe_traces.h"
#include "run/report_rows.h"
#include "run/runner_names.h"
#include "run/scenario_values.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/placement.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/sound_natives.h"
#include "world/particles/emitter_tick.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;
using world::AudioEvent;

// A hit's time is a fraction of this length, so floating_gap must trace and multiply with the same
// constant.
constexpr float kFloatTraceDepth = 400.0f;
constexpr float kFloatTraceHalfWidth = 8.0f;
constexpr float kFloatTraceHalfHeight = 1.0f;
constexpr float kFloatTolerance = 6.0f;

// These two caps limit the printed rows only; the header number and the counts still cover the
// whole queue.
constexpr std::size_t kAudioKeyRows = 15;
constexpr std::size_t kAudioEventRows = 40;
constexpr std::string_view kBinkFormat = "bik";

void write_sound(core::DebugWriter& w, const world::SoundRef& sound) {
  w.tuple("").item(sound.package).item(sound.export_index).finish();
}

// The returned writer holds a reference, so the sound must outlive the field call that runs it.
// audio_event_debug creates and uses it within one expression.
auto sound_field(const world::SoundRef& sound) {
  return [&sound](core::DebugWriter& w) { write_sound(w, sound); };
}

auto vec3_field(const core::Vec3& v) {
  return [&v](core::DebugWriter& w) { w.word(core::vec3_debug(v)); };
}

// The length of a queued sound: the Bink probe for "bik" exports, the WAV
// probe for every other format; none when the export does not load.
std::optional<float> play_duration(script::Vm& vm, const world::SoundRef& sound) {
  const std::optional<world::LoadedSound> loaded = world::load_sound_export(vm, sound);
  if (!loaded) return std::nullopt;
  if (loaded->format == kBinkFormat) return audio::bink_duration(loaded->bytes);
  return audio::wav_duration(loaded->bytes);
}

// The sound's object path when its package loads; none otherwise.
std::optional<std::string> sound_path(script::Vm& vm, const world::SoundRef& sound) {
  package::PResult<package::SharedPackage> loaded =
      package::package_set_load(vm.db.packages(), sound.package);
  if (!loaded.ok()) return std::nullopt;
  // Refers into the shared package that `loaded` holds, so the path is built before `loaded` goes
  // out of scope.
  const package::Package& package = *loaded.value();
  // An index past the table names no export (and would not fit a reference).
  if (sound.export_index >= package.exports.size()) return std::nullopt;
  return package::object_path(package, package::export_ref(sound.export_index));
}

// The gap text of a pawn worth reporting; none for one drawn at the floor.
std::optional<std::string> floating_gap(script::Vm& vm, ObjId pawn, core::Vec3 at, float radius) {
  // A radius of 30 gives a half-width of 8 and a radius of 5 gives 5, so the box stays under the
  // middle of the pawn and is never wider than its collision.
  const float half = std::min(radius, kFloatTraceHalfWidth);
  const world::TraceHit hit = trace_line(world::world_of(vm).collision, at, {at.x, at.y, at.z - kFloatTraceDepth},
                                         {half, half, kFloatTraceHalfHeight});
  // Finding no floor is a result to report, not an absence: the caller prints this text in place
  // of a number.
  if (!hit.hit()) return std::string("no floor");
  // Time 0.125 means a drop of 50 units from the pawn's location. The pivot offset shifts that to
  // where the mesh is drawn: with an offset of -47 the gap is 3 and nothing is reported, with -30
  // it is 20 and the text is "20.0".
  const float gap = hit.time * kFloatTraceDepth + world::mesh_pivot_offset(vm, pawn).z;
  // The absolute value also catches a mesh more than 6 units below the floor, which shows as a
  // negative gap. Because the comparison is negated, a NaN gap also ends here and gives no line.
  if (!(std::fabs(gap) > kFloatTolerance)) return std::nullopt;
  return core::float_fixed(gap, 1);
}

void report_floating_pawns(script::Vm& vm, std::ostream& out) {
  for (const std::string& line : floating_pawn_lines(vm)) out << line << '\n';
}

}  // namespace

// Hidden pawns and pawns without a mesh drop out before the trace, since nothing of them is drawn.
// floating_gap decides about the rest, and its text goes into the line unchanged.
std::vector<std::string> floating_pawn_lines(script::Vm& vm) {
  std::vector<std::string> lines;
  for (const ObjId actor : actors_of_class(vm, "Pawn")) {
    if (world::actor_truth(vm, actor, "bHidden")) continue;
    if (!world::actor_object(vm, actor, "Mesh")) continue;
    const core::Vec3 at = world::actor_vector(vm, actor, "Location");
    const float radius = world::actor_number(vm, actor, "CollisionRadius");
    const float height = world::actor_number(vm, actor, "CollisionHeight");
    const std::optional<std::string> gap = floating_gap(vm, actor, at, radius);
    if (!gap) continue;
    lines.push_back(fmt::format(
        "floating: {} at {} gap {} physics {} anim {} (collision radius {} height {})", object_slot_name(vm, actor),
        core::vec3_display(at), *gap, script::arg_byte(world::property_ref(vm, actor, "Physics")),
        vm.db.name_text_or_bad(script::arg_name(world::property_ref(vm, actor, "AnimSequence"))),
        core::float_plain(radius), core::float_plain(height)));
  }
  return lines;
}

std::vector<EmitterRecord> particle_emitter_records(script::Vm& vm) {
  const world::World& world = world::world_of(vm);
  std::vector<world::EmitterKey> keys;
  keys.reserve(world.emitters.size());
  for (const auto& entry : world.emitters) keys.push_back(entry.first);
  // Sorting by (actor, slot) first makes the result independent of the map's iteration order; the
  // stable sort by name below then has a fixed order to keep among equal names.
  std::sort(keys.begin(), keys.end());
  std::vector<EmitterRecord> records;
  records.reserve(keys.size());
  for (const world::EmitterKey& key : keys) {
    const ObjId actor{key.first};
    records.push_back({fmt::format("{}#{}", object_slot_name(vm, actor), key.second),
                       world::actor_vector(vm, actor, "Location"),
                       world.emitters.at(key).particles.size()});
  }
  // Names compare as text, slot number included, so "Fire#10" comes before "Fire#2".
  std::stable_sort(records.begin(), records.end(),
                   [](const EmitterRecord& a, const EmitterRecord& b) { return a.name < b.name; });
  return records;
}

void report_particles(script::Vm& vm, std::ostream& out) {
  out << fmt::format("particles alive: {}\n", world::count_live_particles(vm));
  // Without the switch the report ends after the total. Its text is searched for anywhere in the
  // record name, so "#2" finds slot 2 but also slot 20.
  const std::optional<std::string> filter = core::env_text(kParticleListSwitch);
  if (!filter) return;
  const std::string wanted = core::ascii_lower(*filter);
  for (const EmitterRecord& record : particle_emitter_records(vm)) {
    if (core::ascii_lower(record.name).find(wanted) == std::string::npos) continue;
    out << fmt::format("  emitter {} at {} alive {}\n", record.name, core::vec3_display(record.location), record.alive);
  }
}

std::vector<AudioEvent> take_audio_events(script::Vm& vm) {
  return world::take_audio_events(world::world_of(vm).audio);
}

// The fallback covers both failures of sound_path: a package that does not load and an export
// index past its table.
std::string object_ref_text(script::Vm& vm, const world::SoundRef& sound) {
  return sound_path(vm, sound).value_or(fmt::format("{}#{}", sound.package, sound.export_index));
}

// std::visit needs a handler for each alternative, so a command type added to the variant does not
// compile until it has one here. Fields appear in the order of the calls.
std::string audio_event_debug(const AudioEvent& event) {
  std::string out;
  core::DebugWriter w(out);
  std::visit(core::Overload{
                 [&](const AudioEvent::Play& p) {
                   w.record("Play")
                       .field("sound", sound_field(p.sound))
                       .field("emitter", p.emitter)
                       .field("location", vec3_field(p.location))
                       .field("slot", p.slot)
                       .field("volume", p.volume)
                       .field("pitch", p.pitch)
                       .field("radius", p.radius)
                       .field("no_override", p.no_override)
                       .field("attenuate", p.attenuate)
                       .field("no_3d", p.no_3d)
                       .field("who", p.who)
                       .finish();
                 },
                 [&](const AudioEvent::Stop& s) {
                   w.record("Stop").field("sound", sound_field(s.sound)).field("emitter", s.emitter).finish();
                 },
                 [&](const AudioEvent::Music& m) {
                   w.record("Music")
                       .field("song", m.song)
                       .field("handle", m.handle)
                       .field("fade_in", m.fade_in)
                       .field("looping", m.looping)
                       .field("stab", m.stab)
                       .finish();
                 },
                 [&](const AudioEvent::StopMusic& m) {
                   w.record("StopMusic").field("handle", m.handle).field("fade_out", m.fade_out).finish();
                 },
                 [&](const AudioEvent::StopAllMusic& m) {
                   w.record("StopAllMusic").field("fade_out", m.fade_out).finish();
                 },
             },
             event.command);
  return out;
}

// The queue is drained once into a local list, which is then read twice: to count the plays, and
// to print the first commands one by one. Only Play commands are counted, so the rows need not add
// up to the number of events in the header.
void report_audio_events(script::Vm& vm, std::ostream& out) {
  const std::vector<AudioEvent> events = take_audio_events(vm);
  out << fmt::format("audio: {} events\n", events.size());
  std::map<std::string, std::size_t> counts;
  for (const AudioEvent& event : events) {
    if (const auto* play = std::get_if<AudioEvent::Play>(&event.command)) {
      // The key joins sound and `who`, so one sound played by two sources makes two rows.
      ++counts[fmt::format("{} by {}", object_ref_text(vm, play->sound), play->who)];
    }
  }
  const auto rows = rows_by_count(counts);
  for (std::size_t i = 0; i < rows.size() && i < kAudioKeyRows; ++i) {
    out << fmt::format("  {:5} x {}\n", rows[i].second, rows[i].first);
  }
  for (std::size_t i = 0; i < events.size() && i < kAudioEventRows; ++i) {
    const auto* play = std::get_if<AudioEvent::Play>(&events[i].command);
    if (!play) {
      out << fmt::format("  {}\n", audio_event_debug(events[i]));
      continue;
    }
    // Measuring loads the sound, which the row cap keeps to at most 40 loads. A sound that does
    // not load has no length, but its line is still printed.
    const std::optional<float> seconds = play_duration(vm, play->sound);
    out << fmt::format("  play {} vol {} pitch {} radius {} slot {} ({} s)\n",
                       sound_path(vm, play->sound).value_or(""), core::float_plain(play->volume),
                       core::float_plain(play->pitch), core::float_plain(play->radius), play->slot,
                       core::debug_string(seconds));
  }
}

// Only the particle report runs without a switch. While QV7_AUDIO_DEBUG is unset this step leaves
// the sound queue undrained.
void add_end_report_steps(LevelSteps& steps) {
  steps.after_loop_step(4) = [](LevelRun& run) -> LevelExitCode {
    if (core::env_present(kFloatCheckSwitch)) report_floating_pawns(run.vm, run.out);
    report_particles(run.vm, run.out);
    if (core::env_present(kAudioDebugSwitch)) report_audio_events(run.vm, run.out);
    return std::nullopt;
  };
}

}  // namespace qv7::run
