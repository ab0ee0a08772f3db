#pragma once
// Materials: following a surface's material reference through the game's
// material objects (shaders, blends, panners, cube maps, combiners) down to
// a texture; the blend code and pan motion such a chain implies; a mesh's
// material slots; and the decoded RGBA8 top mip of a texture, with the
// masking and alpha rules of the game's textures, through the loader's
// texture caches.
//
// Nothing here reports an error: a reference that does not resolve, data
// that does not decode or a property that is missing gives none, 0 or an
// empty list, and texture failures are cached like successes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "assets/loader.h"
#include "core/vec3.h"
#include "package/package.h"
#include "package/props.h"

namespace qv7::assets {

// Material chains are followed at most this many steps, so reference cycles
// end.
inline constexpr int kMaxMaterialSteps = 16;

// The blend code of a material chain. The renderer asks for the alpha-mode
// texture whenever it is not Opaque.
namespace blend_code {
inline constexpr std::uint8_t kOpaque = 0;  // nothing decides, or a texture comes first
inline constexpr std::uint8_t kMasked = 1;
inline constexpr std::uint8_t kAlphaBlend = 2;
inline constexpr std::uint8_t kAdditive = 3;
}  // namespace blend_code

// A texture export in whichever package defines it.
using PackageExport = std::pair<package::SharedPackage, std::size_t>;

// Texture-space pan velocity.
struct PanVelocity {
  float u = 0;
  float v = 0;
  bool operator==(const PanVelocity&) const = default;
};

// The texture that `ref` (relative to `package`) finally shows, or none.
std::optional<PackageExport> resolve_material_texture(Loader& loader,
                                                      const package::SharedPackage& package,
                                                      package::ObjRef ref);

// The chain's blend code (blend_code::kOpaque when `ref` does not resolve).
std::uint8_t material_blend_mode(Loader& loader, const package::SharedPackage& package,
                                 package::ObjRef ref);

// The summed pan velocity of the panners along the chain, or none.
std::optional<PanVelocity> texture_panner(Loader& loader, const package::SharedPackage& package,
                                          package::ObjRef ref);

// One material reference per element of the mesh export's "Materials"
// array (0 for a slot without one); empty when there is none.
std::vector<package::ObjRef> mesh_materials(Loader& loader, const package::SharedPackage& package,
                                            std::size_t export_index);

// The texture's top mip decoded in opaque mode, from `texture_cache`.
SharedTexture texture_rgba(Loader& loader, const package::SharedPackage& package,
                           std::size_t export_index);
// The same decoded in alpha mode and marked masked; it replaces the cached
// opaque image, so later `texture_rgba` calls return it.
SharedTexture texture_rgba_alpha(Loader& loader, const package::SharedPackage& package,
                                 std::size_t export_index);
// The same decoded in alpha mode with its flags as decoded, from
// `alpha_texture_cache`.
SharedTexture texture_rgba_second_cache(Loader& loader, const package::SharedPackage& package,
                                        std::size_t export_index);

// Decodes the texture's top mip with its masking and alpha rules; not
// cached (the getters above cache it).
std::optional<TextureRgba> texture_info(Loader& loader, const package::SharedPackage& package,
                                        std::size_t export_index, bool alpha_mode);

// A greyscale image of one channel of a plain texture's top mip: alpha for
// formats that carry one (Rgba8, Dxt3, Dxt5), red otherwise. Not cached.
std::optional<TextureRgba> texture_channel_image(Loader& loader,
                                                 const package::SharedPackage& package,
                                                 std::size_t export_index);

// The first 12 bytes of a tag's value as three floats, or none when shorter.
std::optional<core::Vec3> tag_vector(const package::Tag& tag);
std::optional<core::Vec3> tag_vector(const package::OwnedTag& tag);
// The same as pitch, yaw and roll in rotator units.
std::optional<std::array<std::int32_t, 3>> tag_rotator(const package::Tag& tag);
std::optional<std::array<std::int32_t, 3>> tag_rotator(const package::OwnedTag& tag);

}  // namespace qv7::assets
