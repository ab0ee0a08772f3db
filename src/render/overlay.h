#pragma once
// Pipelines for the 2D overlay drawn over a finished frame: quads in target
// pixels, one pipeline per blend kind, no depth.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "render/gpu.h"
#include "render/texture_bind_groups.h"
#include "render/texture_record.h"

namespace qv7::render {

// 32 bytes; `pos` in pixels, y down from the target's top-left corner.
struct OverlayVertex {
  float pos[2];
  float uv[2];
  float color[4];
};
static_assert(sizeof(OverlayVertex) == 32);

VertexLayout overlay_vertex_layout();

// Blend kinds: 0 alpha-blended, 1 additive, 2 modulated.
inline constexpr uint8_t kOverlayBlendKinds = 3;
// The "screen" uniform: target width, height, 0, 0 as f32.
inline constexpr uint64_t kScreenUniformSize = 16;

struct OverlayPipeline {
  std::array<RenderPipelinePtr, kOverlayBlendKinds> pipelines;
  BufferPtr screen;
  BindGroupPtr screen_bind_group;
  BindGroupLayoutPtr overlay_texture_layout;
  SamplerPtr sampler;
  TextureBindGroups bind_groups;  // of the "overlay texture" layout
};

// One 2D quad of the HUD, the menus or a screen flash, in target pixels
// from the top-left corner, y downwards.
struct OverlayQuad {
  std::optional<TextureKey> texture{};  // none: white
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  std::array<float, 4> uv{};      // at (x, y), then at (x + w, y + h)
  std::array<float, 4> colour{};  // multiplied with the texture
  uint8_t blend = 0;              // 0 alpha-blended, 1 additive, 2 modulated
};

// A run of consecutive quads of one texture and blend kind.
struct OverlayBatch {
  std::optional<TextureKey> texture{};
  uint32_t first = 0;  // first vertex
  uint8_t blend = 0;
  uint32_t count = 0;  // vertices, six a quad
};

// A frame's quads beyond this many are left out, so that the vertex buffer
// stays below the largest buffer the renderer may make.
inline constexpr size_t kMaxOverlayQuads = 1'000'000;

OverlayPipeline create_overlay_pipeline(const Gpu& gpu);

// The pipeline of a blend kind; any kind but 0, 1 and 2 stops the program.
const RenderPipelinePtr& overlay_pipeline_for_blend(const OverlayPipeline& overlay, uint8_t blend);

// The bind group of a quad's texture, made on its first use.
BindGroupPtr overlay_texture_bind_group(OverlayPipeline& overlay, const Gpu& gpu,
                                        const std::optional<TextureKey>& key,
                                        const TextureSource& source);

// Records the "overlay" pass over the target as the scene left it (loaded,
// no depth), drawing the quads in list order; the pass is recorded even
// without quads. Writes the "screen" uniform for the submission that
// follows.
CommandBuffer draw_overlay(OverlayPipeline& overlay, const Gpu& gpu,
                           std::span<const OverlayQuad> quads, const TextureSource& source,
                           const TextureViewPtr& target, uint32_t width, uint32_t height);

}  // namespace qv7::render
