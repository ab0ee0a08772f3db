/*
 * Builds a world with a package of generated sounds and makes the references and play events that
 * name them. Samples become WAV bytes, then the native data of Sound objects, and listen_world
 * adds the finished package under Sounds. The names given in listen_tone_package are what a
 * ListenSound must match.
 */
#include "support/world_kit/listen_kit.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "assets/sound.h"
#include "audio/wav.h"
#include "support/demo_game.h"
#include "support/demo_game_tags.h"
#include "support/native_writer.h"
#include "support/script_package.h"
#include "support/world_kit/natives_kit.h"

namespace qv7::testing {
namespace {

std::vector<std::int16_t> listen_sine(double frequency, std::uint32_t frames) {
  std::vector<std::int16_t> samples(frames);
  constexpr double kTwoPi = 6.283185307179586;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Rounds to the nearest step, so kListenPeak must fit in 16 bits. Every tone starts at 0.
    samples[i] = static_cast<std::int16_t>(std::lround(kListenPeak * std::sin(kTwoPi * frequency * i / kListenRate)));
  }
  return samples;
}

}  // namespace

ByteVec listen_tone_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  const auto add = [&](std::string_view name, ByteVec file) {
    const ObjRef ref = w.add_object(w.import_class("Engine", "Sound"), 0, name, {}, 0x00070004);
    assets::Sound sound;
    sound.format_name = w.name("wav");
    // The closure owns copies of the sound and its bytes, so it does not depend on `add` still
    // running.
    demo::append_native(w, ref, [sound, file = std::move(file)](ByteWriter& out, std::uint64_t base) {
      write_sound(out, kDemoFileVersion, sound, file, base);
    });
  };
  add("Tone", audio::write_wav(listen_sine(kToneHz, kToneFrames), 1, kListenRate).value());
  add("High", audio::write_wav(listen_sine(kHighHz, kToneFrames), 1, kListenRate).value());
  add("Long", audio::write_wav(listen_sine(kToneHz, kLongFrames), 1, kListenRate).value());
  // A RIFF header of type "AVI " with no chunks: the object exists in the package, but its data is
  // not a WAV.
  add("Broken", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
  add("Low", audio::write_wav(listen_sine(kToneHz / 2, kToneFrames), 1, kListenRate).value());
  return w.build().bytes;
}

KitWorld listen_world() {
  ActorKit parts = natives_kit_parts();
  parts.kit.add_file(fmt::format("Sounds/{}.uax", kListenPackage), listen_tone_package());
  return build_natives_world(parts);
}

world::SoundRef listen_sound(ListenSound sound) { return {std::string(kListenPackage), sound}; }

world::AudioEvent::Play listen_play(ListenSound sound, std::optional<script::ObjId> emitter, core::Vec3 at,
                                    float volume, float radius) {
  world::AudioEvent::Play play;
  play.sound = listen_sound(sound);
  play.emitter = emitter;
  play.location = at;
  // Slot, pitch and attenuation are the same for every play; callers choose the rest.
  play.slot = 1;
  play.volume = volume;
  play.pitch = 1.0f;
  play.radius = radius;
  play.attenuate = true;
  return play;
}

}  // namespace qv7::testing
