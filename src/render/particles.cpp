#include "render/particles.h"

#include <cstddef>

#include "render/blend_states.h"
#include "render/shaders.h"

namespace qv7::render {

VertexLayout particle_vertex_layout() {
  return VertexLayout{
      .stride = sizeof(ParticleVertex),
      .attributes = {{VertexFormat::kFloat32x3, offsetof(ParticleVertex, position), 0},
                     {VertexFormat::kFloat32x2, offsetof(ParticleVertex, uv), 1},
                     {VertexFormat::kFloat32x4, offsetof(ParticleVertex, color), 2}},
  };
}

ParticlePipelines create_particle_pipelines(const Gpu& gpu) {
  PipelineLayoutPtr layout =
      create_pipeline_layout(gpu.device, "particles", {gpu.globals_layout, gpu.texture_layout});
  ShaderModulePtr vs = create_shader(gpu.device, ShaderEntry::kParticlesVs);
  ShaderModulePtr fs = create_shader(gpu.device, ShaderEntry::kParticlesFs);
  ShaderModulePtr fs_modulate = create_shader(gpu.device, ShaderEntry::kParticlesFsModulate);
  // Depth is tested but never written, so particles do not hide each other.
  auto make = [&](const ShaderModulePtr& fragment, const BlendState& blend) {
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
    default:
      return pipelines.modulate_pipeline;
  }
}

}  // namespace qv7::render
