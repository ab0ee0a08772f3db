#pragma once
// The live command's frames: what the play frame builds once (the static
// scene on the GPU, its lights, the pipelines, the mesh and texture caches)
// kept for the level, and per frame the play frame's own steps over the
// running world (live actors, camera, HUD and flashes, particles) recorded
// into the Gpu's kept target of the swapchain's size.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/camera.h"
#include "render/dynamic.h"
#include "render/light_set.h"
#include "render/overlay.h"
#include "render/particles.h"
#include "render/scene_renderer.h"
#include "view/draw_list.h"
#include "view/frame_cuts.h"
#include "view/gpu_source.h"
#include "view/overlay_quads.h"
#include "view/play.h"

namespace qv7::view {

// Where a frame's time went, in milliseconds.
struct LiveFrameTimes {
  float actors_ms = 0.0f;     // the live draw list
  float overlay_ms = 0.0f;    // camera, HUD pass, flashes, particles
  float record_ms = 0.0f;     // recording the passes
};

class LiveFrames {
 public:
  // Builds the level's static scene as the play frame does; `cuts` says
  // once per run what the frames' lists left out.
  LiveFrames(PlayRun& run, SharedGpu gpu, FrameCutWarnings& cuts);

  // The frame of the world as it is now, recorded into the kept target of
  // width x height; the camera it was seen from is kept for camera().
  std::vector<render::CommandBuffer> record(uint32_t width, uint32_t height, const render::TextureViewPtr& color,
                                            const render::TextureViewPtr& depth);
  // The camera of the last recorded frame.
  const core::Camera& camera() const { return camera_; }
  const LiveFrameTimes& times() const { return times_; }

 private:
  PlayRun& run_;
  SharedGpu gpu_;
  FrameCutWarnings& cuts_;
  std::optional<render::LightSet> lights_;
  render::SceneRenderer renderer_;
  render::DynamicPipelines dynamic_;
  DrawCaches caches_;
  OverlayTextureCache overlay_cache_;
  render::OverlayPipeline overlay_;
  render::ParticlePipelines particle_pipelines_;
  // Kept from frame to frame for their room.
  std::vector<script::ObjId> actors_;
  std::vector<render::DynamicDraw> draws_;
  core::Camera camera_{};
  LiveFrameTimes times_;
};

}  // namespace qv7::view
