#pragma once
// The demo game's use of the sound natives (demo_game_audio.cpp): Engine's
// Sound class and the natives its actors call, and the song the game
// starts when it begins play.

#include <string_view>

#include "support/script_package.h"

namespace qv7::testing::demo {

// The sound the lift plays as it sets off and at each key (a WAV of the
// sound package), the chime of the menu's Start button (Bink), the torch's
// crackle (a WAV), and the song the game starts.
inline constexpr std::string_view kLiftSound = "Hum";
inline constexpr std::string_view kStartSound = "Chime";
inline constexpr std::string_view kTorchSound = "Crackle";
// Every actor's sound defaults: PlaySound queues half the volume, and a
// sound fades out over the radius.
inline constexpr float kDemoSoundVolume = 1.0f;
inline constexpr float kDemoSoundRadius = 1000.0f;
// The lift's hum carries across the room; the torch crackles every
// kCrackleSeconds, heard within kTorchSoundRadius.
inline constexpr float kLiftSoundRadius = 1600.0f;
inline constexpr float kTorchSoundRadius = 800.0f;
inline constexpr float kCrackleSeconds = 0.75f;
inline constexpr std::string_view kDemoSong = "DemoTheme";

struct EngineAudioRefs {
  ObjRef object = 0, actor = 0;
};
void add_engine_audio(ScriptPackageWriter& w, const EngineAudioRefs& r);

struct GameAudioRefs {
  ObjRef game = 0;  // DemoGameInfo
};
void add_game_audio(ScriptPackageWriter& w, const GameAudioRefs& r);

// An import of a sound of the demo's sound package, for the code of
// another package that names it.
ObjRef sound_import(ScriptPackageWriter& w, std::string_view name);

}  // namespace qv7::testing::demo
