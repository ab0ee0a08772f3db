/*
 * Opens the device and builds the objects that the renderer's draws share, then offers the helpers
 * that make textures and surface bind groups from them. Opening runs from gpu_context_new through
 * open_device to open_gpu_device, which fills the Gpu in dependency order: layouts first, then the
 * pipelines built on them, then samplers and the neutral lightmap. Failure to open is returned as
 * text, not thrown. The bind group helper relies on the texture layout and samplers set up there,
 * so it needs a fully opened Gpu.
 */
#include "render/gpu.h"

#include <fmt/format.h>

#include <array>

#include "render/blend_states.h"
#include "render/scene_vertex.h"
#include "render/shaders.h"

namespace qv7::render {
namespace {

// Sampled as byte / 255, 128 gives about 0.502. That is the halved light scale on which 0.5 shows
// a texture as it is, so surfaces without a lightmap keep their brightness.
constexpr std::array<uint8_t, 4> kNeutralLightmapTexel = {128, 128, 128, 255};

}  // namespace

DeviceIdleGuard::~DeviceIdleGuard() {
  // A default-made guard, such as a Gpu has until open_gpu_device assigns one, holds no device and
  // has nothing to wait for.
  if (device_) wait_idle(device_);
}

core::Result<Gpu, std::string> gpu_context_new() { return gpu_context_new(DeviceOptions{}); }

std::string open_device_error_text(const OpenDeviceError& error) {
  // Any stage other than adapter and presentation falls through to "device".
  const char* prefix = error.stage == OpenDeviceError::Stage::kAdapter   ? "no GPU adapter"
                       : error.stage == OpenDeviceError::Stage::kPresent ? "no presentation"
                                                                         : "device";
  return fmt::format("{}: {}", prefix, error.reason);
}

core::Result<Gpu, std::string> gpu_context_new(const DeviceOptions& options) {
  auto opened = open_device(options);
  // The error has to be ruled out first, because std::get on the next line throws if the variant
  // does not hold a device.
  if (auto* error = std::get_if<OpenDeviceError>(&opened)) return core::Err{open_device_error_text(*error)};
  return open_gpu_device(std::get<DevicePtr>(std::move(opened)), TextureFormat::kRgba8Srgb);
}

RenderPipelinePtr create_scene_pipeline(const DevicePtr& device, const PipelineLayoutPtr& layout,
                                        TextureFormat color_format, uint8_t kind) {
  struct Variant {
    const char* label;
    ShaderEntry fragment;
    bool depth_write;
    CompareFunction compare;
    bool blend;
  };
  // Indexed by kind. The opaque variant writes depth with a strict test; the blended two use
  // less-or-equal, so a layer lying exactly on an opaque surface still passes, and they leave
  // depth as it was.
  static constexpr Variant kVariants[] = {
      {"scene", ShaderEntry::kSceneFs, true, CompareFunction::kLess, false},
      {"scene-blend", ShaderEntry::kSceneFsBlend, false, CompareFunction::kLessEqual, true},
      {"scene-alpha", ShaderEntry::kSceneFsAlpha, false, CompareFunction::kLessEqual, true},
  };
  // Kinds from 2 upward all select the last entry, so no value can index past the table.
  const Variant& v = kVariants[kind < 2 ? kind : 2];
  return create_render_pipeline(
      device, {.label = v.label,
               .layout = layout,
               .vertex_shader = create_shader(device, ShaderEntry::kSceneVs),
               .fragment_shader = create_shader(device, v.fragment),
               .vertex_layout = scene_vertex_layout(),
               .color_format = color_format,
               .blend = v.blend ? std::optional<BlendState>(kAlphaBlending) : std::nullopt,
               .depth = DepthState{.write = v.depth_write, .compare = v.compare}});
}

Gpu open_gpu_device(DevicePtr device, TextureFormat color_format) {
  Gpu gpu;
  gpu.description = fmt::format("{} ({})", device->adapter().name, "Vulkan");
  // The device handle is copied into the queue and the guard too; the parameter itself stays in
  // use for the calls below.
  gpu.device = device;
  gpu.queue = Queue(device);
  gpu.idle_guard = DeviceIdleGuard(device);
  gpu.color_format = color_format;

  gpu.globals_layout = create_bind_group_layout(
      device, "globals",
      {{.binding = 0, .visibility = shader_stage::kVertex, .kind = BindingKind::kUniformBuffer}});
  // Two texture and sampler pairs: 0 and 1 for the surface, 2 and 3 for the second texture.
  // surface_bind_group must fill the same numbers with the same kinds.
  gpu.texture_layout = create_bind_group_layout(
      device, "texture",
      {{.binding = 0, .visibility = shader_stage::kFragment, .kind = BindingKind::kTexture},
       {.binding = 1, .visibility = shader_stage::kFragment, .kind = BindingKind::kSampler},
       {.binding = 2, .visibility = shader_stage::kFragment, .kind = BindingKind::kTexture},
       {.binding = 3, .visibility = shader_stage::kFragment, .kind = BindingKind::kSampler}});
  // Globals are group 0 and textures group 1. The dynamic pipelines keep these numbers and add
  // their model group as 2.
  PipelineLayoutPtr layout =
      create_pipeline_layout(device, "scene", {gpu.globals_layout, gpu.texture_layout});
  gpu.scene_pipeline = create_scene_pipeline(device, layout, color_format, 0);
  gpu.scene_blend_pipeline = create_scene_pipeline(device, layout, color_format, 1);
  gpu.scene_alpha_pipeline = create_scene_pipeline(device, layout, color_format, 2);

  // Repeating in u and v lets surface coordinates beyond 0..1 tile the texture.
  gpu.texture_sampler = create_sampler(device, {.address_u = AddressMode::kRepeat,
                                                .address_v = AddressMode::kRepeat,
                                                .address_w = AddressMode::kClampToEdge});
  gpu.lightmap_sampler = create_sampler(device, {});
  // Takes the device instead of a Gpu, since the Gpu is still being filled at this point.
  gpu.neutral_lightmap = create_lightmap_texture(device, 1, 1, kNeutralLightmapTexel);
  gpu.kept_targets = std::make_unique<KeptTargets>();
  return gpu;
}

TextureViewPtr create_texture_rgba(const Gpu& gpu, uint32_t width, uint32_t height,
                                   std::span<const uint8_t> rgba) {
  // The sRGB format makes the GPU decode colours to linear values when sampling.
  TexturePtr texture = create_texture_with_data(gpu.device,
                                                {.width = width,
                                                 .height = height,
                                                 .format = TextureFormat::kRgba8Srgb,
                                                 .usage = texture_usage::kSampled},
                                                rgba);
  return create_view(texture);
}

TextureViewPtr create_lightmap_texture(const DevicePtr& device, uint32_t width, uint32_t height,
                                       std::span<const uint8_t> rgba) {
  // Unorm skips the sRGB decoding: byte 128 reads as about 0.502 here, where an sRGB texture would
  // give about 0.216 and darken every lightmap.
  TexturePtr texture = create_texture_with_data(device,
                                                {.label = "lightmap",
                                                 .width = width,
                                                 .height = height,
                                                 .format = TextureFormat::kRgba8Unorm,
                                                 .usage = texture_usage::kSampled},
                                                rgba);
  return create_view(texture);
}

BindGroupPtr surface_bind_group(const Gpu& gpu, const TextureViewPtr& surface, const TextureViewPtr& second) {
  // One layout serves all surfaces, so a draw without a lightmap must still supply a second
  // texture; upload_mesh passes the neutral one.
  return create_bind_group(gpu.device, gpu.texture_layout,
                           {{.binding = 0, .resource = surface},
                            {.binding = 1, .resource = gpu.texture_sampler},
                            {.binding = 2, .resource = second},
                            {.binding = 3, .resource = gpu.lightmap_sampler}});
}

TextureViewPtr create_depth_texture(const Gpu& gpu, uint32_t width, uint32_t height) {
  // Usage is limited to render attachment, so shaders cannot sample this depth. Its size has to
  // match the colour target it is paired with.
  TexturePtr texture = create_texture(gpu.device, {.label = "depth",
                                                   .width = width,
                                                   .height = height,
                                                   .format = TextureFormat::kDepth32Float,
                                                   .usage = texture_usage::kRenderAttachment});
  return create_view(texture);
}

}  // namespace qv7::render
