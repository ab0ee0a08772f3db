#pragma once
// Pipelines for the 2D overlay drawn over a finished frame: quads in target
// pixels, one pipeline per blend kind, no depth.

#include <array>
#include <cstdint>

#include "render/gpu.h"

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
};

OverlayPipeline create_overlay_pipeline(const Gpu& gpu);

// The pipeline of a blend kind; any kind but 0, 1 and 2 stops the program.
const RenderPipelinePtr& overlay_pipeline_for_blend(const OverlayPipeline& overlay, uint8_t blend);

}  // namespace qv7::render
