/*
 * Builds a script package in memory whose sound exports each carry a complete audio file as bytes.
 * One local helper creates an export, gives it a format name and attaches a callback that writes
 * the native data. The format name and the bytes are passed separately, so the two can disagree.
 */
#include "support/world_kit/sound_kit.h"

#include <string>
#include <vector>

#include "audio/wav.h"
#include "support/bink_encoder.h"
#include "support/demo_game.h"
#include "support/demo_game_tags.h"
#include "support/native_writer.h"
#include "support/script_package.h"

namespace qv7::testing {

ByteVec kit_drum_file() {
  // The integer division gives 22050 / 4 = 5512 samples, just under a quarter second.
  return encode_bink(sine_wave(440, 3000, kKitSoundRate, kKitSoundRate / 4, false), {.sample_rate = kKitSoundRate});
}

ByteVec kit_sound_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  const auto add = [&](std::string_view name, std::string_view format, ByteVec file) {
    const ObjRef ref = w.add_object(w.import_class("Engine", "Sound"), 0, name, {}, 0x00070004);
    assets::Sound sound;
    sound.format_name = w.name(format);
    // The callback owns its sound and file bytes, so it relies on nothing local to this call.
    demo::append_native(w, ref, [sound, file = std::move(file)](ByteWriter& out, std::uint64_t base) {
      write_sound(out, kDemoFileVersion, sound, file, base);
    });
  };
  const std::vector<std::int16_t> half_second(kKitSoundRate / 2, 100);
  add("Beep", "wav", audio::write_wav(half_second, 1, kKitSoundRate).value());
  add("Drum", "bik", kit_drum_file());
  add("Tune", "ogg", audio::write_wav(half_second, 1, kKitSoundRate).value());
  // Four bytes are only the RIFF tag, with no size, format or samples after it.
  add("Hiss", "wav", {'R', 'I', 'F', 'F'});
  add("Loud", "WAV", audio::write_wav(half_second, 1, kKitSoundRate).value());
  return w.build().bytes;
}

}  // namespace qv7::testing
