#pragma once
// The static scene on the GPU: every texture, lightmap page and batch
// uploaded once, then the sky and scene passes recorded frame by frame.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "render/camera.h"
#include "render/gpu.h"
#include "render/scene.h"

namespace qv7::render {

// Pipeline kinds of a static batch.
inline constexpr uint8_t kBatchOpaque = 0;
inline constexpr uint8_t kBatchTerrainLayer = 1;
inline constexpr uint8_t kBatchAlpha = 2;

struct GpuBatch {
  BindGroupPtr bind_group;  // surface texture, sampler, lightmap or alpha map, sampler
  BufferPtr vertex_buffer;
  BufferPtr index_buffer;
  uint32_t index_count = 0;
  bool sky = false;
  uint8_t kind = kBatchOpaque;
};

struct SceneRenderer {
  std::vector<GpuBatch> batches;  // the scene's batches that have indices, in order
  std::optional<std::array<float, 3>> sky_zone;
  BufferPtr globals;
  BindGroupPtr globals_bind_group;
  BufferPtr sky_globals;
  BindGroupPtr sky_globals_bind_group;
};

// The pipeline that draws batches of a kind: "scene", "scene-blend", and
// "scene-alpha" for any other value.
const RenderPipelinePtr& scene_pipeline_for_kind(const Gpu& gpu, uint8_t kind);

// Missing textures fall back to a light grey texel and missing lightmaps to
// the neutral one; uploading never fails.
SceneRenderer scene_renderer_new(const Gpu& gpu, const Scene& scene);

// Draws recorded into the scene pass between the static kinds: live meshes
// after the opaque geometry, translucent meshes and particles after the
// alpha-blended geometry. Empty hooks draw nothing.
struct SceneExtras {
  std::function<void(RenderPass&)> opaque;       // opaque dynamic meshes
  std::function<void(RenderPass&)> translucent;  // alpha-blended, then additive meshes
  std::function<void(RenderPass&)> particles;
};

// Records the optional "sky" pass and the "scene" pass; the caller submits.
CommandBuffer encode_scene_passes(const Gpu& gpu, const SceneRenderer& renderer,
                                  const Camera& camera, const TextureViewPtr& color,
                                  const TextureViewPtr& depth, float aspect,
                                  const SceneExtras& extras);
CommandBuffer encode_static_scene_passes(const Gpu& gpu, const SceneRenderer& renderer,
                                         const Camera& camera, const TextureViewPtr& color,
                                         const TextureViewPtr& depth, float aspect);

// The batches whose `sky` equals the flag and whose kind lies in
// [first_kind, end_kind), kind by kind; a kind's pipeline is set before its
// first batch, and not at all when the pass has none of its batches.
void draw_scene_batches(const Gpu& gpu, RenderPass& pass, const SceneRenderer& renderer, bool sky,
                        uint8_t first_kind, uint8_t end_kind);

// The static scene from the camera into a width x height image: tight RGBA
// rows, top row first. Sides must lie in 1..8192.
std::vector<uint8_t> render_to_image(const Gpu& gpu, const Scene& scene, const Camera& camera,
                                     uint32_t width, uint32_t height);

}  // namespace qv7::render
