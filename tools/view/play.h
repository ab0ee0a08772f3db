#pragma once
// The play command: the game folder's engine started, the map loaded as a
// running level, a number of fixed 1/60 s ticks with the scripted input
// switches (play_switches.h), the HUD, menu and click phases after them,
// and last the frame: what the player would see, written as a PNG.
//
// Nothing is printed before the level has loaded but the warnings for the
// packages that could not be loaded; a failure there ends the command with
// the package or script error alone.

#include <bit>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "assets/loader.h"
#include "core/camera.h"
#include "core/output_path.h"
#include "core/result.h"
#include "package/package.h"
#include "package/set.h"
#include "script/vm.h"
#include "sound/sound_player.h"
#include "view/gpu_source.h"

namespace qv7::view {

// Every tick the command runs is this long: the f32 nearest to 1/60 s.
inline constexpr float kPlayTickSeconds = std::bit_cast<float>(uint32_t{0x3C888889});

struct PlayCommand {
  std::string game_folder;
  std::string map;
  std::string output;
  uint32_t ticks = 0;  // the main loop's ticks, and the ticks after each travel
};

// What the command holds while it runs, handed to the frame at the end.
struct PlayRun {
  const PlayCommand& command;
  package::PackageSet& packages;
  assets::Loader& loader;
  script::Vm& vm;  // with the World attached
  package::SharedPackage map;  // the level now loaded; replaced by each travel
  std::ostream& err;
  const GpuSource& gpu_source;
};

// The last stage of the command; its result is the command's.
using PlayFrame = std::function<core::Result<void, std::string>(PlayRun&)>;

// The frame: the static scene with the running world's inputs, the live
// actors, the optional soak, the camera, the HUD and flash overlay, the
// particles, the render and the PNG (play_frame.cpp).
core::Result<void, std::string> play_frame(PlayRun& run);

// What a live run tells its observer after each tick, and once more when
// the window is minimised or hidden (paused: nothing is drawn and no tick
// runs) and when it comes back: the camera of the frame drawn last (the
// player's ears go where the eyes are).
struct LiveTick {
  script::Vm& vm;
  const core::Camera& listener;
  uint64_t tick = 0;  // ticks run so far, this one included
  bool paused = false;
};
using LiveTickHook = std::function<void(const LiveTick&)>;

// Where the live command's sound goes: a player, or why the run is silent.
using LiveSoundSource = std::function<core::Result<sound::SoundPlayer, std::string>(sound::SoundPlayerOptions)>;

// What the commands use that a caller may replace: where the pose and play
// commands get their GPU, the frame that ends the play command, and for the
// live command the device options it adds its window's surface to (the
// tests turn on validation there), an observer of every tick and the sound
// output (the default device; the tests keep it out of their runs).
struct ViewHooks {
  GpuSource gpu_source = open_own_gpu;
  PlayFrame frame = view::play_frame;
  std::function<render::DeviceOptions()> live_device_options = [] { return render::DeviceOptions{}; };
  LiveTickHook live_tick;
  LiveSoundSource live_sound = [](sound::SoundPlayerOptions options) {
    return sound::SoundPlayer::open_default(options);
  };
};

// Opens the game folder, refuses `outputs` that are one of the game's
// files (package/game_files.h), loads the map and starts its World, then
// hands what it made to `body`; errors of the start are the package's or
// script's text alone. Each other package that cannot be loaded, then or
// later, is named on `err` once.
using StartedLevelBody = std::function<core::Result<void, std::string>(
    package::PackageSet&, assets::Loader&, script::Vm&, package::SharedPackage)>;
core::Result<void, std::string> with_started_level(const std::string& game_folder, const std::string& map_name,
                                                   std::span<const core::NamedOutput> outputs, std::ostream& err,
                                                   const StartedLevelBody& body);

core::Result<void, std::string> run_play(const PlayCommand& command, std::ostream& err,
                                         const ViewHooks& hooks = {});

}  // namespace qv7::view
