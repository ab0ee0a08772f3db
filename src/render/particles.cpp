/*
 * Turns particle quads into a vertex buffer with batches, and draws those inside a render pass
 * that the caller has open. create_particle_pipelines runs once; build_particle_vertices must then
 * run before draw_particles, because it makes the buffer and looks up the bind groups. Quads are
 * drawn in the order given, and nothing here sorts them.
 */
#include "render/particles.h"

#include <algorithm>
#include <cstddef>

#include "render/blend_states.h"
#include "render/shaders.h"

namespace qv7::render {

// Locations 0 to 2 must agree with the particle vertex shader's inputs. Stride and offsets are
// taken from the struct and follow changes to it.
VertexLayout particle_vertex_layout() {
  return VertexLayout{
      .stride = sizeof(ParticleVertex),
      .attributes = {{VertexFormat::kFloat32x3, offsetof(ParticleVertex, position), 0},
                     {VertexFormat::kFloat32x2, offsetof(ParticleVertex, uv), 1},
                     {VertexFormat::kFloat32x4, offsetof(ParticleVertex, color), 2}},
  };
}

ParticlePipelines create_particle_pipelines(const Gpu& gpu) {
  // Group 0 holds the globals and group 1 the texture. draw_particles sets only group 1, so the
  // caller's pass must already have the globals bound.
  PipelineLayoutPtr layout =
      create_pipeline_layout(gpu.device, "particles", {gpu.globals_layout, gpu.texture_layout});
  ShaderModulePtr vs = create_shader(gpu.device, ShaderEntry::kParticlesVs);
  ShaderModulePtr fs = create_shader(gpu.device, ShaderEntry::kParticlesFs);
  ShaderModulePtr fs_modulate = create_shader(gpu.device, ShaderEntry::kParticlesFsModulate);
  // Depth is tested but never written, so particles do not hide each other.
  auto make = [&](const ShaderModulePtr& fragment, const BlendState& blend) {
    // The less-or-equal test still hides particles behind nearer geometry already in the depth
    // buffer.
    return create_render_pipeline(
        gpu.device, {.label = "particles",
                     .layout = layout,
                     .vertex_shader = vs,
                     .fragment_shader = fragment,
                     .vertex_layout = particle_vertex_layout(),
                     .color_format = gpu.color_format,
                     .blend = blend,
                     .depth = DepthState{.write = false, .compare = CompareFunction::kLessEqual}});
  };
  ParticlePipelines pipelines;
  pipelines.alpha_pipeline = make(fs, kAlphaBlending);
  pipelines.additive_pipeline = make(fs, kAdditive);
  // The one style with a fragment shader of its own; blend state and shader have to be changed
  // together.
  pipelines.modulate_pipeline = make(fs_modulate, kModulate);
  return pipelines;
}

const RenderPipelinePtr& particle_pipeline_for_style(const ParticlePipelines& pipelines,
                                                     uint8_t style) {
  switch (style) {
    case 0:
      return pipelines.alpha_pipeline;
    case 1:
      return pipelines.additive_pipeline;
    // Any style from 2 up draws modulated, whereas overlay_pipeline_for_blend stops the program on
    // an unknown kind.
    default:
      return pipelines.modulate_pipeline;
  }
}

std::optional<ParticleBuffer> build_particle_vertices(ParticlePipelines& pipelines, const Gpu& gpu,
                                                      std::span<const ParticleQuad> quads,
                                                      const TextureSource& source) {
  quads = quads.first(std::min(quads.size(), kMaxParticleQuads));
  // Returned before any buffer is made, so a ParticleBuffer that exists has at least one batch.
  if (quads.empty()) return std::nullopt;
  const MakeTextureGroup make = [&gpu](const TextureViewPtr& texture) {
    // The surface bind group also takes a lightmap; particles have none and pass the neutral one.
    return surface_bind_group(gpu, texture, gpu.neutral_lightmap);
  };
  ParticleBuffer buffer;
  std::vector<ParticleVertex> vertices;
  vertices.reserve(quads.size() * 6);
  // Points at the texture key of the last batch, inside the caller's quads, which must stay in
  // place during the call. Null means no batch exists yet and keeps back() from being called on an
  // empty list.
  const std::optional<TextureKey>* batch_key = nullptr;
  for (const ParticleQuad& quad : quads) {
    // Paired with the quad's corners by index, so these must run round the quad in the same order.
    // A uv of 0, 0, 0.5, 1 gives (0, 0), (0.5, 0), (0.5, 1), (0, 1).
    const std::array<std::array<float, 2>, 4> uvs = {{{quad.uv[0], quad.uv[1]},
                                                      {quad.uv[2], quad.uv[1]},
                                                      {quad.uv[2], quad.uv[3]},
                                                      {quad.uv[0], quad.uv[3]}}};
    const auto first = static_cast<uint32_t>(vertices.size());
    for (const size_t corner : {0, 1, 2, 0, 2, 3}) {
      const core::Vec3& p = quad.corners[corner];
      vertices.push_back({{p.x, p.y, p.z},
                          {uvs[corner][0], uvs[corner][1]},
                          {quad.colour[0], quad.colour[1], quad.colour[2], quad.colour[3]}});
    }
    // Styles are compared as raw numbers. Three quads of one texture with styles 0, 0, 1 give a
    // batch of 12 vertices from 0 and one of 6 from 12.
    if (batch_key != nullptr && *batch_key == quad.texture && buffer.batches.back().style == quad.style) {
      buffer.batches.back().count += 6;
      continue;
    }
    // The bind group is looked up only when a batch starts and is stored in it, so drawing needs
    // neither the texture source nor the cache.
    buffer.batches.push_back({.bind_group = texture_bind_group(pipelines.bind_groups, gpu,
                                                               quad.texture, source, make,
                                                               "particle bind groups"),
                              .first = first,
                              .style = quad.style,
                              .count = 6});
    batch_key = &quad.texture;
  }
  buffer.vertex_buffer =
      create_buffer_init(gpu.device, "particles", buffer_usage::kVertex, as_bytes_of(vertices));
  return buffer;
}

void draw_particles(const ParticlePipelines& pipelines, RenderPass& pass,
                    const ParticleBuffer& buffer) {
  pass.set_vertex_buffer(0, buffer.vertex_buffer);
  for (const ParticleBatch& batch : buffer.batches) {
    // Switching pipelines leaves the caller's group 0 in force, because all three were made with
    // the same layout.
    pass.set_pipeline(particle_pipeline_for_style(pipelines, batch.style));
    pass.set_bind_group(1, batch.bind_group);
    pass.draw(batch.first, batch.count);
  }
}

}  // namespace qv7::render
