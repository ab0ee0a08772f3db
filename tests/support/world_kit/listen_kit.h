#pragma once
// A world to listen in: the natives kit (actors of class Thing) with a
// package of plain test tones at the mix rate, so a mix can be checked
// sample by sample. "Sounds/ListenTones.uax" holds, in order:
//   0 Tone    1500 Hz, peak 10000, 12000 frames (a quarter second)
//   1 High    3000 Hz, peak 10000, 12000 frames
//   2 Long    1500 Hz, peak 10000, 96000 frames (two seconds)
//   3 Broken  a "wav" export whose file is no WAV
//   4 Low     750 Hz, peak 10000, 12000 frames
// 1500 Hz is 32 samples a period at 48 kHz (its peaks land on samples),
// and bin 128 of a 4096-point transform.

#include <cstdint>
#include <string_view>

#include "core/vec3.h"
#include "script/ids.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/audio_state.h"

namespace qv7::testing {

inline constexpr std::string_view kListenPackage = "ListenTones";
inline constexpr std::uint32_t kListenRate = 48000;
inline constexpr double kListenPeak = 10000.0;
inline constexpr double kToneHz = 1500.0;
inline constexpr double kHighHz = 3000.0;
inline constexpr std::uint32_t kToneFrames = 12000;
inline constexpr std::uint32_t kLongFrames = 96000;
enum ListenSound : std::uint64_t { kTone = 0, kHigh = 1, kLong = 2, kBroken = 3, kLow = 4 };

ByteVec listen_tone_package();
// The kit world with the package added as a file.
KitWorld listen_world();

world::SoundRef listen_sound(ListenSound sound);

// A Play command as PlaySound queues it by default (slot 1, pitch 1,
// attenuate on), at `at` from `emitter`.
world::AudioEvent::Play listen_play(ListenSound sound, std::optional<script::ObjId> emitter, core::Vec3 at,
                                    float volume, float radius);

}  // namespace qv7::testing
