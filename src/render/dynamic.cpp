#include "render/dynamic.h"

#include "render/blend_states.h"
#include "render/scene_vertex.h"
#include "render/shaders.h"

namespace qv7::render {

DynamicInstances create_dynamic_instances(const Gpu& gpu, const BindGroupLayoutPtr& model_layout,
                                          uint64_t capacity) {
  DynamicInstances instances;
  instances.capacity = capacity;
  instances.instances_buffer =
      create_buffer(gpu.device, {.label = "instances",
                                 .size = capacity * kModelRecordStride,
                                 .usage = buffer_usage::kUniform | buffer_usage::kCopyDst});
  instances.model_bind_group = create_bind_group(
      gpu.device, model_layout,
      {{.binding = 0,
        .resource = BufferBinding{
            .buffer = instances.instances_buffer, .offset = 0, .size = kModelRecordSize}}});
  return instances;
}

DynamicPipelines create_dynamic_pipelines(const Gpu& gpu) {
  DynamicPipelines pipelines;
  pipelines.model_layout =
      create_bind_group_layout(gpu.device, "model",
                               {{.binding = 0,
                                 .visibility = shader_stage::kVertex | shader_stage::kFragment,
                                 .kind = BindingKind::kUniformBuffer,
                                 .dynamic_offset = true,
                                 .min_binding_size = kModelRecordSize}});
  PipelineLayoutPtr layout = create_pipeline_layout(
      gpu.device, "dynamic", {gpu.globals_layout, gpu.texture_layout, pipelines.model_layout});
  ShaderModulePtr vs = create_shader(gpu.device, ShaderEntry::kDynamicVs);
  ShaderModulePtr fs = create_shader(gpu.device, ShaderEntry::kDynamicFs);
  ShaderModulePtr fs_blend = create_shader(gpu.device, ShaderEntry::kDynamicFsBlend);

  auto make = [&](const char* label, const ShaderModulePtr& fragment,
                  std::optional<BlendState> blend, bool depth_write) {
    return create_render_pipeline(
        gpu.device, {.label = label,
                     .layout = layout,
                     .vertex_shader = vs,
                     .fragment_shader = fragment,
                     .vertex_layout = scene_vertex_layout(),
                     .color_format = gpu.color_format,
                     .blend = blend,
                     .depth = DepthState{.write = depth_write, .compare = CompareFunction::kLess}});
  };
  pipelines.opaque_pipeline = make("dynamic", fs, std::nullopt, true);
  pipelines.alpha_pipeline = make("dynamic alpha", fs_blend, kAlphaBlending, false);
  pipelines.additive_pipeline = make("dynamic additive", fs_blend, kAdditiveWithAlphaBlend, false);
  pipelines.instances =
      create_dynamic_instances(gpu, pipelines.model_layout, kInitialInstanceCapacity);
  return pipelines;
}

}  // namespace qv7::render
