// The demo game's sound package: a short hum stored as a WAV file and a
// chime stored as Bink audio, both made from sine waves, and the torch's
// crackle, a WAV of noise bursts that die away.

#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/sound.h"
#include "support/bink_encoder.h"
#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_tags.h"
#include "support/native_writer.h"

namespace qv7::testing::demo {
namespace {

constexpr std::uint32_t kSampleRate = 22050;

// A mono 16-bit PCM WAV file.
ByteVec wav_file(const std::vector<double>& samples) {
  ByteWriter w;
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  w.bytes(reinterpret_cast<const std::uint8_t*>("RIFF"), 4).u32(36 + data_bytes);
  w.bytes(reinterpret_cast<const std::uint8_t*>("WAVEfmt "), 8).u32(16);
  w.u16(1).u16(1).u32(kSampleRate).u32(kSampleRate * 2).u16(2).u16(16);
  w.bytes(reinterpret_cast<const std::uint8_t*>("data"), 4).u32(data_bytes);
  for (double s : samples) w.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s))));
  return w.take();
}

// A tone that fades in and out over its length.
std::vector<double> faded(std::vector<double> samples) {
  const double n = static_cast<double>(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] *= std::sin(3.14159265358979 * static_cast<double>(i) / n);
  }
  return samples;
}

ObjRef add_sound(ScriptPackageWriter& w, std::string_view name, std::string_view format,
                 ByteVec file) {
  const ObjRef ref = w.add_object(w.import_class(kDemoEnginePackage, "Sound"), 0, name, {}, 0x00070004);
  assets::Sound sound;
  sound.format_name = w.name(format);
  append_native(w, ref, [sound, file = std::move(file)](ByteWriter& out, std::uint64_t base) {
    write_sound(out, kDemoFileVersion, sound, file, base);
  });
  return ref;
}

// Three bursts of noise in a fifth of a second, each dying away: the same
// numbers on every run (a linear congruential generator, fixed seed).
std::vector<double> crackle() {
  constexpr std::uint32_t kCrackleSamples = kSampleRate / 5;
  constexpr std::uint32_t kBurstSamples = kCrackleSamples / 3;
  constexpr double kCracklePeak = 20000.0;
  constexpr double kBurstDecay = 0.9985;
  std::vector<double> samples(kCrackleSamples);
  std::uint32_t seed = 0x2545F491u;
  double envelope = 0.0;
  for (std::uint32_t i = 0; i < kCrackleSamples; ++i) {
    if (i % kBurstSamples == 0) envelope = 1.0;
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    samples[i] = kCracklePeak * envelope * noise;
    envelope *= kBurstDecay;
  }
  return samples;
}

}  // namespace

ByteVec sound_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  add_sound(w, "Hum", "wav", wav_file(faded(sine_wave(220, 8000, kSampleRate, kSampleRate / 2, false))));
  add_sound(w, "Chime", "bik",
            encode_bink(faded(sine_wave(880, 6000, kSampleRate, kSampleRate * 3 / 10, false)),
                        {.sample_rate = kSampleRate}));
  add_sound(w, "Crackle", "wav", wav_file(crackle()));
  return w.build().bytes;
}

}  // namespace qv7::testing::demo
