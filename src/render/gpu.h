#pragma once
// The renderer's handle on the GPU: device and queue, the bind group layouts
// and scene pipelines every draw shares, the samplers, the neutral lightmap,
// the render targets kept between renders, and the three ways textures are
// made.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/result.h"
#include "render/gpu_layer.h"
#include "render/kept_targets.h"

namespace qv7::render {

// Drains the device when the Gpu goes: submitted work and pending uploads
// hold handles that in turn hold the device.
class DeviceIdleGuard {
 public:
  DeviceIdleGuard() = default;
  explicit DeviceIdleGuard(DevicePtr device) : device_(std::move(device)) {}
  DeviceIdleGuard(const DeviceIdleGuard&) = default;
  DeviceIdleGuard(DeviceIdleGuard&&) noexcept = default;
  DeviceIdleGuard& operator=(const DeviceIdleGuard&) = default;
  DeviceIdleGuard& operator=(DeviceIdleGuard&&) noexcept = default;
  ~DeviceIdleGuard();

 private:
  DevicePtr device_;
};

struct Gpu {
  std::string description;  // "{adapter name} (Vulkan)"
  DevicePtr device;
  Queue queue;
  TextureFormat color_format = TextureFormat::kRgba8Srgb;
  BindGroupLayoutPtr globals_layout;
  BindGroupLayoutPtr texture_layout;
  // Each is made by the driver at its first bind (see RenderPipeline), so a
  // command that never draws a kind pays nothing for its pipeline.
  RenderPipelinePtr scene_pipeline;
  RenderPipelinePtr scene_blend_pipeline;
  RenderPipelinePtr scene_alpha_pipeline;
  SamplerPtr texture_sampler;
  SamplerPtr lightmap_sampler;
  TextureViewPtr neutral_lightmap;
  // The only part that changes after opening; see render_and_read_back.
  std::unique_ptr<KeptTargets> kept_targets;
  // Declared last so that it runs first.
  DeviceIdleGuard idle_guard;
};

// "no GPU adapter: {}", "no presentation: {}" or "device: {}".
std::string open_device_error_text(const OpenDeviceError& error);

// Errors: those of open_device_error_text.
core::Result<Gpu, std::string> gpu_context_new();
core::Result<Gpu, std::string> gpu_context_new(const DeviceOptions& options);

// Creates the shared objects on an open device.
Gpu open_gpu_device(DevicePtr device, TextureFormat color_format);

// Texture operations. Sides 1..8192, texels 4 bytes each (R, G, B, A), rows
// top to bottom, tightly packed; anything else stops the program.
TextureViewPtr create_texture_rgba(const Gpu& gpu, uint32_t width, uint32_t height,
                                   std::span<const uint8_t> rgba);
// Texels that are not colours (light levels, weights): sampled as byte / 255.
TextureViewPtr create_lightmap_texture(const DevicePtr& device, uint32_t width, uint32_t height,
                                       std::span<const uint8_t> rgba);
TextureViewPtr create_depth_texture(const Gpu& gpu, uint32_t width, uint32_t height);

// A bind group of `texture_layout`: the surface with the texture sampler,
// and the second texture (a lightmap, an alpha map or the neutral lightmap)
// with the lightmap sampler.
BindGroupPtr surface_bind_group(const Gpu& gpu, const TextureViewPtr& surface, const TextureViewPtr& second);

// The scene shader's vertex layout and the three scene pipelines' states.
RenderPipelinePtr create_scene_pipeline(const DevicePtr& device, const PipelineLayoutPtr& layout,
                                        TextureFormat color_format, uint8_t kind);

}  // namespace qv7::render
