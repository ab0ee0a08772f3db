#pragma once
// A play frame and a posed mesh, drawn offscreen and read back: the static
// scene's passes with the live meshes and particles recorded into them, then
// the 2D overlay over the result, in one submission.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/camera.h"
#include "render/dynamic.h"
#include "render/overlay.h"
#include "render/particles.h"
#include "render/scene_renderer.h"

namespace qv7::render {

// A frame's particles: the pipelines and the vertices built for the frame.
struct ParticleSet {
  const ParticlePipelines& pipelines;
  const ParticleBuffer& buffer;
};

// Writes the draws' records (see write_dynamic_instances) and records the
// sky and scene passes: opaque meshes after the opaque and terrain batches,
// alpha-blended then additive meshes after the alpha-blended batches, and
// the particles last. The instances stay taken for the whole call.
CommandBuffer draw_world_frame(DynamicPipelines& pipelines, const Gpu& gpu,
                               const SceneRenderer& renderer, std::span<const DynamicDraw> draws,
                               std::optional<ParticleSet> particles, const Camera& camera,
                               const TextureViewPtr& color, const TextureViewPtr& depth,
                               float aspect);

struct FrameInputs {
  DynamicPipelines& dynamic;
  const SceneRenderer& scene;
  std::span<const DynamicDraw> draws;
  std::optional<ParticleSet> particles;
  Camera camera;
  OverlayPipeline& overlay;
  std::span<const OverlayQuad> quads;
  const TextureSource& overlay_source;
};

// The command buffers of one frame into the two targets, in submission
// order: the scene passes, then the overlay.
std::vector<CommandBuffer> record_frame(const Gpu& gpu, const FrameInputs& frame,
                                        const TextureViewPtr& color, const TextureViewPtr& depth,
                                        uint32_t width, uint32_t height);

// Tight RGBA rows, top row first. Sides must lie in 1..8192.
std::vector<uint8_t> render_readback_frame(const Gpu& gpu, uint32_t width, uint32_t height,
                                           const FrameInputs& frame);

// One posed mesh over an (empty) scene, projected with aspect 1.0 whatever
// the size, so a wide image shows it stretched.
std::vector<uint8_t> render_readback_pose(const Gpu& gpu, uint32_t width, uint32_t height,
                                          DynamicPipelines& pipelines,
                                          const SceneRenderer& renderer, const DynamicDraw& draw,
                                          const Camera& camera);

}  // namespace qv7::render
