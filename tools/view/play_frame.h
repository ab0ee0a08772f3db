#pragma once
// The pieces of the play frame that tests and benchmarks reach: the soak
// and the frame's particles. The frame itself is view::play_frame (play.h).
//
//   QV7_UNLIT        no light set: every live actor and the scene unlit
//   QV7_SOAK=N       N timed extra frames before the final one
//   QV7_VIEW_CLASS, QV7_VIEW_CAM   the camera (play_camera.h)
//   QV7_SIZE=WxH     the image size, sides 1 to 8192 (default 1280x720)
//   QV7_NO_HUD       no HUD quads (screen flashes stay)

#include <cstdint>
#include <optional>
#include <vector>

#include "assets/loader.h"
#include "core/camera.h"
#include "render/particles.h"
#include "core/result.h"
#include "core/switch_text.h"
#include "view/draw_list.h"
#include "view/play.h"

namespace qv7::view {

// A soak runs at most this many frames, whatever QV7_SOAK asks.
inline constexpr uint32_t kMaxSoakFrames = 1'000'000;

struct SoakSample {
  float frame_ms = 0.0f;  // tick, view and draw list
  float hud_ms = 0.0f;
  uint32_t frame = 0;
};

// QV7_SOAK as an unsigned 32-bit number, clamped to kMaxSoakFrames.
std::optional<uint32_t> soak_frames_from_env();

// Presses QV7_HOLD whole once more, then times `frames` frames (a tick, the
// game view, a draw list and a 1280x720 HUD pass each). Each frame's queue
// writes are submitted after it, so that none waits for the final frame.
// Gives the five slowest samples, slowest first, ties in frame order. Never
// travels.
std::vector<SoakSample> run_soak(const LiveDrawInputs& draws, uint32_t frames);

// The frame's image: tight RGBA rows, top row first.
struct FramePixels {
  core::ImageSize size;
  std::vector<uint8_t> rgba;
};

// Everything play_frame does but write the image.
core::Result<FramePixels, std::string> render_play_frame(PlayRun& run);

struct ParticleFrame {
  std::vector<render::ParticleQuad> quads;
  uint64_t alive = 0;
};

// The frame's particle quads as the camera sees them, and the count of live
// particles.
ParticleFrame collect_frame_particles(script::Vm& vm, assets::Loader& loader, const core::Camera& camera);

}  // namespace qv7::view
