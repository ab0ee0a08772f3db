#pragma once
// The renderer's shaders, compiled from shaders/*.vert|frag into SPIR-V at
// build time and embedded in the library. One module per entry point.

#include <cstdint>
#include <span>

#include "render/gpu_layer.h"

namespace qv7::render {

enum class ShaderEntry : uint8_t {
  kSceneVs,
  kSceneFs,
  kSceneFsAlpha,
  kSceneFsBlend,
  kDynamicVs,
  kDynamicFs,
  kDynamicFsBlend,
  kParticlesVs,
  kParticlesFs,
  kParticlesFsModulate,
  kOverlayVs,
  kOverlayFs,
};

std::span<const uint32_t> shader_spirv(ShaderEntry entry);

// The module's label: the shader it belongs to ("scene", "dynamic",
// "particles" or "overlay").
std::string_view shader_label(ShaderEntry entry);

ShaderModulePtr create_shader(const DevicePtr& device, ShaderEntry entry);

}  // namespace qv7::render
