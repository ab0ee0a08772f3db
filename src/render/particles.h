#pragma once
// Pipelines for particles: camera-facing quads in world space, drawn with
// the "particles" shader, alpha-blended, additive or modulating.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "render/gpu.h"
#include "render/texture_bind_groups.h"
#include "render/texture_record.h"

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
  TextureBindGroups bind_groups;        // of the "texture" layout
};

// One camera-facing particle in world space, as the viewer places it.
struct ParticleQuad {
  std::optional<TextureKey> texture{};  // none: white
  std::array<core::Vec3, 4> corners{};  // corner 0 to 3 around the quad
  std::array<float, 4> uv{};          // first u, first v, second u, second v
  std::array<float, 4> colour{};      // multiplied with the texture
  uint8_t style = 0;                  // 0 alpha-blended, 1 additive, else modulated
};

// A run of consecutive quads of one texture and style.
struct ParticleBatch {
  BindGroupPtr bind_group;
  uint32_t first = 0;  // first vertex
  uint8_t style = 0;
  uint32_t count = 0;  // vertices, six a quad
};

struct ParticleBuffer {
  std::vector<ParticleBatch> batches;  // in quad order
  BufferPtr vertex_buffer;             // "particles"
};

// A frame's quads beyond this many are left out, so that the vertex buffer
// stays below the largest buffer the renderer may make.
inline constexpr size_t kMaxParticleQuads = 1'000'000;

// Six vertices a quad (corners 0, 1, 2, 0, 2, 3) in one buffer; none for an
// empty list. The source is asked for each texture key once per command.
std::optional<ParticleBuffer> build_particle_vertices(ParticlePipelines& pipelines, const Gpu& gpu,
                                                      std::span<const ParticleQuad> quads,
                                                      const TextureSource& source);

// The runs in order, each with its style's pipeline; bind group 0 is the
// pass's. Depth is tested, not written, and nothing is sorted.
void draw_particles(const ParticlePipelines& pipelines, RenderPass& pass,
                    const ParticleBuffer& buffer);

ParticlePipelines create_particle_pipelines(const Gpu& gpu);

// The pipeline that draws quads of a draw style.
const RenderPipelinePtr& particle_pipeline_for_style(const ParticlePipelines& pipelines,
                                                     uint8_t style);

}  // namespace qv7::render
