#pragma once
// The live command: the map of a game folder played in a window in real
// time, with the keyboard and mouse as the player's (live_input.h), each
// displayed frame the play frame of the latest tick (live_frame.h)
// presented through a swapchain on the window (render/swapchain.h).
//
// The clock: the level ticks at the play command's fixed step, driven by
// the wall clock through an accumulator; a frame runs the ticks that are
// due, at most kMaxCatchUpTicks, and drops the rest of the debt, so a slow
// frame slows the game rather than making the next frame slower still.
// A frame is drawn only for a tick the window does not show yet (or a new
// swapchain): between ticks the loop waits for the next one or an event,
// so the frame rate is the tick rate at most, whether or not the display
// paces presentations. While the window is minimised nothing is drawn or
// ticked, and the clock starts afresh when it comes back.
//
// The sound: each tick's commands go to a player on the default output
// device (ViewHooks::live_sound), heard from the last drawn frame's camera,
// paused with the window; no device is one line and a silent run.
//
//   QV7_LIVE_FIXED=1    one tick per presented frame, no wall clock
//   QV7_LIVE_FRAMES=N   stop after N presented frames
//   QV7_LIVE_SHOT=path  the last presented frame, read back from the
//                       swapchain image, written as a PNG
//   QV7_LIVE_TIMES=1    frame-time figures on the error stream at the end
//   QV7_AUDIO_OUT=path  the loopback mix of every tick, as play writes it
//   QV7_SIZE=WxH        the window's first size (default 1280x720)
//   and the action switches of play (QV7_HOLD, QV7_TRIGGER..., QV7_WALK)
//   before each tick, as play applies them.
//
// The end-of-run report goes to `out` (docs/qv7-view.md shows it).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/result.h"
#include "view/play.h"

namespace qv7::view {

inline constexpr uint32_t kMaxCatchUpTicks = 4;
// The most frames QV7_LIVE_TIMES keeps samples of.
inline constexpr uint32_t kMaxTimedFrames = 100'000;

struct LiveCommand {
  std::string game_folder;
  std::string map;
  std::optional<float> seconds;  // game time to run; none: until closed
};

// The [seconds] argument: a finite number above 0, else none.
std::optional<float> live_seconds_argument(std::optional<std::string_view> text);

core::Result<void, std::string> run_live(const LiveCommand& command, std::ostream& out, std::ostream& err,
                                         const ViewHooks& hooks = {});

}  // namespace qv7::view
