/*
 * Maps each shader entry to its embedded SPIR-V words and to a label, and builds a module from the
 * two. Both lookups are switches over the same enum, so a new entry needs a case in each.
 */
#include "render/shaders.h"

// The generated headers declare plain uint32_t arrays.
#include <cstdint>

#include "render/spirv/dynamic_fs.h"
#include "render/spirv/dynamic_fs_blend.h"
#include "render/spirv/dynamic_vs.h"
#include "render/spirv/overlay_fs.h"
#include "render/spirv/overlay_vs.h"
#include "render/spirv/particles_fs.h"
#include "render/spirv/particles_fs_modulate.h"
#include "render/spirv/particles_vs.h"
#include "render/spirv/scene_fs.h"
#include "render/spirv/scene_fs_alpha.h"
#include "render/spirv/scene_fs_blend.h"
#include "render/spirv/scene_vs.h"

namespace qv7::render {

// The span's length comes from the array's type and counts 32-bit words, not bytes: 100 words are
// 400 bytes of code.
std::span<const uint32_t> shader_spirv(ShaderEntry entry) {
  switch (entry) {
    case ShaderEntry::kSceneVs:
      return qv7_spirv_scene_vs;
    case ShaderEntry::kSceneFs:
      return qv7_spirv_scene_fs;
    case ShaderEntry::kSceneFsAlpha:
      return qv7_spirv_scene_fs_alpha;
    case ShaderEntry::kSceneFsBlend:
      return qv7_spirv_scene_fs_blend;
    case ShaderEntry::kDynamicVs:
      return qv7_spirv_dynamic_vs;
    case ShaderEntry::kDynamicFs:
      return qv7_spirv_dynamic_fs;
    case ShaderEntry::kDynamicFsBlend:
      return qv7_spirv_dynamic_fs_blend;
    case ShaderEntry::kParticlesVs:
      return qv7_spirv_particles_vs;
    case ShaderEntry::kParticlesFs:
      return qv7_spirv_particles_fs;
    case ShaderEntry::kParticlesFsModulate:
      return qv7_spirv_particles_fs_modulate;
    case ShaderEntry::kOverlayVs:
      return qv7_spirv_overlay_vs;
    case ShaderEntry::kOverlayFs:
      return qv7_spirv_overlay_fs;
  }
  // Reached only by a value outside the enumerators. With no default case above, compilers can
  // warn when an enumerator is left out.
  return {};
}

// Vertex and fragment variants of one shader share a label, so it does not identify a single
// entry.
std::string_view shader_label(ShaderEntry entry) {
  switch (entry) {
    case ShaderEntry::kSceneVs:
    case ShaderEntry::kSceneFs:
    case ShaderEntry::kSceneFsAlpha:
    case ShaderEntry::kSceneFsBlend:
      return "scene";
    case ShaderEntry::kDynamicVs:
    case ShaderEntry::kDynamicFs:
    case ShaderEntry::kDynamicFsBlend:
      return "dynamic";
    case ShaderEntry::kParticlesVs:
    case ShaderEntry::kParticlesFs:
    case ShaderEntry::kParticlesFsModulate:
      return "particles";
    case ShaderEntry::kOverlayVs:
    case ShaderEntry::kOverlayFs:
      return "overlay";
  }
  return {};
}

// Makes a new module on every call; nothing is cached here.
ShaderModulePtr create_shader(const DevicePtr& device, ShaderEntry entry) {
  return create_shader_module(device, shader_label(entry), shader_spirv(entry));
}

}  // namespace qv7::render
