#pragma once
// Pipelines for particles: camera-facing quads in world space, drawn with
// the "particles" shader, alpha-blended, additive or modulating.

#include <cstdint>

#include "render/gpu.h"

namespace qv7::render {

// 36 bytes.
struct ParticleVertex {
  float position[3];
  float uv[2];
  float color[4];
};
static_assert(sizeof(ParticleVertex) == 36);

VertexLayout particle_vertex_layout();

struct ParticlePipelines {
  RenderPipelinePtr alpha_pipeline;     // style 0
  RenderPipelinePtr additive_pipeline;  // style 1
  RenderPipelinePtr modulate_pipeline;  // any other style
};

ParticlePipelines create_particle_pipelines(const Gpu& gpu);

// The pipeline that draws quads of a draw style.
const RenderPipelinePtr& particle_pipeline_for_style(const ParticlePipelines& pipelines,
                                                     uint8_t style);

}  // namespace qv7::render
