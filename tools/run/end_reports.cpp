#include "run/end_reports.h"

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
#include "core/vec3_text.h"
#include "package/set.h"
#include "run/report_rows.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/sound_natives.h"

namespace qv7::run {
namespace {

using world::AudioEvent;

constexpr std::size_t kAudioKeyRows = 15;
constexpr std::size_t kAudioEventRows = 40;
constexpr std::string_view kBinkFormat = "bik";

void write_sound(core::DebugWriter& w, const world::SoundRef& sound) {
  w.tuple("").item(sound.package).item(sound.export_index).finish();
}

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
  const package::Package& package = *loaded.value();
  // An index past the table names no export (and would not fit a reference).
  if (sound.export_index >= package.exports.size()) return std::nullopt;
  return package::object_path(package, package::export_ref(sound.export_index));
}

}  // namespace

std::vector<AudioEvent> take_audio_events(script::Vm& vm) {
  return std::exchange(world::world_of(vm).audio.events, {});
}

std::string object_ref_text(script::Vm& vm, const world::SoundRef& sound) {
  return sound_path(vm, sound).value_or(fmt::format("{}#{}", sound.package, sound.export_index));
}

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

void report_audio_events(script::Vm& vm, std::ostream& out) {
  const std::vector<AudioEvent> events = take_audio_events(vm);
  out << fmt::format("audio: {} events\n", events.size());
  std::map<std::string, std::size_t> counts;
  for (const AudioEvent& event : events) {
    if (const auto* play = std::get_if<AudioEvent::Play>(&event.command)) {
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
    const std::optional<float> seconds = play_duration(vm, play->sound);
    out << fmt::format("  play {} vol {} pitch {} radius {} slot {} ({} s)\n",
                       sound_path(vm, play->sound).value_or(""), core::float_plain(play->volume),
                       core::float_plain(play->pitch), core::float_plain(play->radius), play->slot,
                       core::debug_string(seconds));
  }
}

void add_end_report_steps(LevelSteps& steps) {
  steps.after_loop_step(4) = [](LevelRun& run) -> LevelExitCode {
    if (core::env_present(kAudioDebugSwitch)) report_audio_events(run.vm, run.out);
    return std::nullopt;
  };
}

}  // namespace qv7::run
