/*
 * Records a frame's command buffers and, for the readback entry points, hands that recording as a
 * callback to render_and_read_back, which supplies the colour and depth targets. draw_world_frame
 * is the shared core: it writes the mesh records, then lets the scene encoder call back at fixed
 * points to add meshes and particles. record_frame adds the overlay to the same colour target,
 * while the pose variant leaves out both overlay and particles.
 */
#include "render/frame.h"

#include <algorithm>
#include <array>

#include "render/readback.h"

namespace qv7::render {

CommandBuffer draw_world_frame(DynamicPipelines& pipelines, const Gpu& gpu,
                               const SceneRenderer& renderer, std::span<const DynamicDraw> draws,
                               std::optional<ParticleSet> particles, const Camera& camera,
                               const TextureViewPtr& color, const TextureViewPtr& depth,
                               float aspect) {
  const ExclusiveUse::Lease lease = pipelines.instances.use.take("instances");
  // Must precede the recording below: growth swaps in a new buffer and bind group, and passes
  // recorded earlier would still refer to the old ones.
  write_dynamic_instances(pipelines, gpu, draws);
  // The same limit as in write_dynamic_instances, so each draw in the set has a record behind its
  // offset.
  const DynamicDrawSet set{draws.first(std::min<size_t>(draws.size(), kMaxDynamicDraws)),
                           pipelines};
  const std::array<SectionPipeline, 1> opaque = {{{kBlendOpaque, pipelines.opaque_pipeline}}};
  // Pair order is draw order: every alpha-blended section comes before the first additive one. The
  // callbacks hold these arrays by reference, so the arrays must outlive the encoding call.
  const std::array<SectionPipeline, 2> translucent = {
      {{kBlendAlpha, pipelines.alpha_pipeline}, {kBlendAdditive, pipelines.additive_pipeline}}};
  SceneExtras extras;
  extras.opaque = [&](RenderPass& pass) { draw_dynamic_items(set, pass, opaque); };
  extras.translucent = [&](RenderPass& pass) { draw_dynamic_items(set, pass, translucent); };
  // Without particles the callback stays unset.
  if (particles) {
    extras.particles = [&](RenderPass& pass) {
      draw_particles(particles->pipelines, pass, particles->buffer);
    };
  }
  return encode_scene_passes(gpu, renderer, camera, color, depth, aspect, extras);
}

std::vector<CommandBuffer> record_frame(const Gpu& gpu, const FrameInputs& frame,
                                        const TextureViewPtr& color, const TextureViewPtr& depth,
                                        uint32_t width, uint32_t height) {
  // Converted before dividing, since integer division would turn 640 by 480 into 1 instead of
  // 1.333. Height must not be zero.
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  std::vector<CommandBuffer> commands;
  commands.push_back(draw_world_frame(frame.dynamic, gpu, frame.scene, frame.draws,
                                      frame.particles, frame.camera, color, depth, aspect));
  commands.push_back(draw_overlay(frame.overlay, gpu, frame.quads, frame.overlay_source, color,
                                  width, height));
  return commands;
}

std::vector<uint8_t> render_readback_frame(const Gpu& gpu, uint32_t width, uint32_t height,
                                           const FrameInputs& frame) {
  return render_and_read_back(
      gpu, width, height, [&](const TextureViewPtr& color, const TextureViewPtr& depth) {
        return record_frame(gpu, frame, color, depth, width, height);
      });
}

std::vector<uint8_t> render_readback_pose(const Gpu& gpu, uint32_t width, uint32_t height,
                                          DynamicPipelines& pipelines,
                                          const SceneRenderer& renderer, const DynamicDraw& draw,
                                          const Camera& camera) {
  constexpr float kPoseAspect = 1.0f;
  return render_and_read_back(
      gpu, width, height, [&](const TextureViewPtr& color, const TextureViewPtr& depth) {
        std::vector<CommandBuffer> commands;
        // The span borrows the caller's single draw, whose record therefore sits at offset 0.
        commands.push_back(draw_world_frame(pipelines, gpu, renderer, std::span(&draw, 1), std::nullopt,
                                            camera, color, depth, kPoseAspect));
        return commands;
      });
}

}  // namespace qv7::render
