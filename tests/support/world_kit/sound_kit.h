#pragma once
// A small sound package for tests of the sound natives and their reports:
// "Sounds/KitSounds.uax" with the exports, in order, Beep (WAV, half a
// second), Drum (Bink, a quarter second), Tune (WAV bytes under the format
// "ogg"), Hiss (a WAV export whose file is cut short) and Loud (WAV bytes
// under the format "WAV").

#include <cstdint>
#include <string_view>

#include "support/byte_writer.h"

namespace qv7::testing {

inline constexpr std::string_view kKitSoundPackage = "KitSounds";
inline constexpr std::uint32_t kKitSoundRate = 22050;

// The Bink file of Drum.
ByteVec kit_drum_file();
// The package's bytes; a kit adds them as "Sounds/KitSounds.uax".
ByteVec kit_sound_package();

}  // namespace qv7::testing
