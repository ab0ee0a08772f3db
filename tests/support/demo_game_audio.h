#pragma once
// The demo game's use of the sound natives (demo_game_audio.cpp): Engine's
// Sound class and the natives its actors call, and the song the game
// starts when it begins play.

#include <string_view>

#include "support/script_package.h"

namespace qv7::testing::demo {

// The sound the lift plays at each key (a WAV of the sound package), and
// the song the game starts.
inline constexpr std::string_view kLiftSound = "Hum";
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
