#include "render/overlay.h"

#include <cstddef>

#include "core/fatal.h"
#include "render/blend_states.h"
#include "render/shaders.h"

namespace qv7::render {

VertexLayout overlay_vertex_layout() {
  return VertexLayout{
      .stride = sizeof(OverlayVertex),
      .attributes = {{VertexFormat::kFloat32x2, offsetof(OverlayVertex, pos), 0},
                     {VertexFormat::kFloat32x2, offsetof(OverlayVertex, uv), 1},
                     {VertexFormat::kFloat32x4, offsetof(OverlayVertex, color), 2}},
  };
}

OverlayPipeline create_overlay_pipeline(const Gpu& gpu) {
  OverlayPipeline overlay;
  BindGroupLayoutPtr screen_layout = create_bind_group_layout(
      gpu.device, "screen",
      {{.binding = 0, .visibility = shader_stage::kVertex, .kind = BindingKind::kUniformBuffer}});
  overlay.overlay_texture_layout = create_bind_group_layout(
      gpu.device, "overlay texture",
      {{.binding = 0, .visibility = shader_stage::kFragment, .kind = BindingKind::kTexture},
       {.binding = 1, .visibility = shader_stage::kFragment, .kind = BindingKind::kSampler}});
  PipelineLayoutPtr layout = create_pipeline_layout(
      gpu.device, "overlay", {screen_layout, overlay.overlay_texture_layout});
  ShaderModulePtr vs = create_shader(gpu.device, ShaderEntry::kOverlayVs);
  ShaderModulePtr fs = create_shader(gpu.device, ShaderEntry::kOverlayFs);
  const BlendState blends[kOverlayBlendKinds] = {kAlphaBlending, kAdditive, kModulate};
  for (uint8_t kind = 0; kind < kOverlayBlendKinds; ++kind) {
    overlay.pipelines[kind] =
        create_render_pipeline(gpu.device, {.label = "overlay",
                                            .layout = layout,
                                            .vertex_shader = vs,
                                            .fragment_shader = fs,
                                            .vertex_layout = overlay_vertex_layout(),
                                            .color_format = gpu.color_format,
                                            .blend = blends[kind],
                                            .depth = std::nullopt});
  }
  overlay.screen =
      create_buffer(gpu.device, {.label = "screen",
                                 .size = kScreenUniformSize,
                                 .usage = buffer_usage::kUniform | buffer_usage::kCopyDst});
  overlay.screen_bind_group =
      create_bind_group(gpu.device, screen_layout,
                        {{.binding = 0, .resource = BufferBinding{.buffer = overlay.screen}}});
  overlay.sampler = create_sampler(gpu.device, {});
  return overlay;
}

const RenderPipelinePtr& overlay_pipeline_for_blend(const OverlayPipeline& overlay, uint8_t blend) {
  if (blend >= kOverlayBlendKinds || !overlay.pipelines[blend]) {
    core::fatal("no entry found for key");
  }
  return overlay.pipelines[blend];
}

}  // namespace qv7::render
