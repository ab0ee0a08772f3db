#pragma once
// Loader: turns exports of loaded packages into decoded native data on
// demand and keeps every result, success or failure, for the whole run.
//
// One driver creates it over the package set and lends it by reference to
// whoever draws or inspects assets (scene building, per-frame extraction,
// the material functions of assets/materials.h):
//
//   assets::Loader loader(set);                       // or loader_new(set)
//   assets::Asset a = assets::load_asset(loader, pkg, export_index);
//   if (auto* mesh = assets::native_as<assets::StaticMeshData>(a)) { ... }
//   assets::SharedTexture t = assets::texture_rgba(loader, pkg, export_index);
//
// Everything here runs on one thread. The shared values (`Asset`,
// `SharedTexture`) are immutable; hold them as long as needed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "assets/asset_cache.h"
#include "assets/bsp_model.h"
#include "assets/convex_volume.h"
#include "assets/font.h"
#include "assets/level.h"
#include "assets/mesh_animation.h"
#include "assets/native_records.h"
#include "assets/polys.h"
#include "assets/skeletal_mesh.h"
#include "assets/sound.h"
#include "assets/static_mesh.h"
#include "assets/terrain.h"
#include "assets/texture_mips.h"
#include "assets/vertex_mesh.h"
#include "core/keyed_hash.h"
#include "package/package.h"
#include "package/set.h"

namespace qv7::package {
struct DecodedExport;
}

namespace qv7::assets {

// The key of every loader cache, and of the renderer's and viewer's own
// per-texture tables. `package` is the package's name with ASCII A-Z
// lower-cased (other bytes, UTF-8 included, unchanged), so two packages whose
// names differ only in ASCII case share entries.
struct AssetKey {
  std::string package;
  std::uint64_t export_ = 0;  // index into the package's export table
  bool operator==(const AssetKey&) const = default;
};

// Package names come from the game's files, so the hash is keyed: with the
// process's keys, or with a cache's own (the loader's caches draw theirs).
struct AssetKeyHash {
  AssetKeyHash() = default;
  explicit AssetKeyHash(core::HashKeys keys) : text(keys) {}
  std::size_t operator()(const AssetKey& key) const { return text(key.package, key.export_); }
  core::HashKeys keys() const { return text.keys(); }
  core::KeyedTextHash text;
};

AssetKey lowercase_key(std::string_view package_name, std::uint64_t export_index);

// The decoded top mip of a texture, ready to upload.
struct TextureRgba {
  std::vector<std::uint8_t> rgba;  // width x height x 4 bytes, RGBA8, rows as stored
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool masked = false;       // alpha-tested: texels are kept or fully transparent
  bool translucent = false;  // the alpha is meant for blending
};

// Null when the texture does not decode.
using SharedTexture = std::shared_ptr<const TextureRgba>;

// List payloads get a name of their own, so every variant has its own type.
struct PaletteData {
  std::vector<Color> colors;
  bool operator==(const PaletteData&) const = default;
};
struct TextureData {
  std::vector<Mip> mips;  // the top mip first
  bool operator==(const TextureData&) const = default;
};
struct PolysData {
  std::vector<Poly> polys;
  bool operator==(const PolysData&) const = default;
};

// The large records live in an allocation of their own so that a
// NativeData value stays small.
template <class T>
using Boxed = std::unique_ptr<const T>;

// The decoded native body of one export. The order of the alternatives is
// fixed (reports print `NativeKind` by index); see `NativeKind`.
using NativeData =
    std::variant<PaletteData,                  // 0 Palette
                 TextureData,                  // 1 Texture
                 Sound,                        // 2 Sound (with its format text)
                 Boxed<StaticMeshData>,        // 3 StaticMesh
                 PolysData,                    // 4 Polys
                 Boxed<BspModel>,              // 5 Model
                 StaticMeshInstanceData,       // 6 StaticMeshInstance
                 Boxed<LevelData>,             // 7 Level
                 TerrainSectorData,            // 8 TerrainSector
                 Boxed<TerrainInfoData>,       // 9 TerrainInfo
                 ConvexVolumeData,             // 10 ConvexVolume
                 KMeshPropsData,               // 11 KMeshProps
                 ProceduralTexture,            // 12 ProceduralTexture
                 Font,                         // 13 Font
                 Boxed<MeshAnimationData>,     // 14 MeshAnimation
                 Boxed<SkeletalMeshData>,      // 15 SkeletalMesh
                 Boxed<VertMeshData>>;         // 16 VertMesh

enum class NativeKind : std::uint8_t {
  Palette,
  Texture,
  Sound,
  StaticMesh,
  Polys,
  Model,
  StaticMeshInstance,
  Level,
  TerrainSector,
  TerrainInfo,
  ConvexVolume,
  KMeshProps,
  ProceduralTexture,
  Font,
  MeshAnimation,
  SkeletalMesh,
  VertMesh,
};

inline NativeKind native_kind_of(const NativeData& data) {
  return static_cast<NativeKind>(data.index());
}
// "Palette", "Texture", ... as the enumerators are spelled.
std::string_view native_kind_name(NativeKind kind);

// The decoded native data of one export, shared between the cache and every
// caller. Null when the export has no native data or does not decode.
using Asset = std::shared_ptr<const NativeData>;

// The payload of type T (a record type such as StaticMeshData, or one of
// PaletteData, TextureData, PolysData), or null when `data` holds another
// kind. Boxed records are unboxed.
template <class T>
const T* native_as(const NativeData& data) {
  if constexpr (std::is_same_v<T, StaticMeshData> || std::is_same_v<T, BspModel> ||
                std::is_same_v<T, LevelData> || std::is_same_v<T, TerrainInfoData> ||
                std::is_same_v<T, MeshAnimationData> || std::is_same_v<T, SkeletalMeshData> ||
                std::is_same_v<T, VertMeshData>) {
    const Boxed<T>* boxed = std::get_if<Boxed<T>>(&data);
    return boxed ? boxed->get() : nullptr;
  } else {
    return std::get_if<T>(&data);
  }
}
template <class T>
const T* native_as(const Asset& asset) {
  return asset ? native_as<T>(*asset) : nullptr;
}

// The loader's caches. A stored null is a remembered failure: it is never
// retried. Nothing is evicted during the run.
class Loader {
 public:
  // `set` is borrowed for the loader's whole life.
  explicit Loader(package::PackageSet& set) : set_(&set) {}
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // The set the loader reads through; drivers load further packages by name
  // through it.
  package::PackageSet& package_set() const { return *set_; }

  AssetCache<SharedTexture> texture_cache;
  AssetCache<SharedTexture> alpha_texture_cache;
  AssetCache<Asset> asset_cache;

 private:
  package::PackageSet* set_;
};

inline Loader loader_new(package::PackageSet& set) { return Loader(set); }

// The shared decoded native data of export `export_index` of `package`
// (decoded on first request, then from the cache), or null. Every failure is
// cached and silent. An index past the export table gives null.
Asset load_asset(Loader& loader, const package::SharedPackage& package, std::size_t export_index);

// Decodes the native data that follows an export's property list, choosing
// the decoder by the exact native class name the package reader reported.
// None (without reading) for a class name that has no decoder.
package::PResult<std::optional<NativeData>> decode_native(std::string_view class_name,
                                                          const package::Package& package,
                                                          package::Reader& reader);

// The native data that follows a decoded export's property list, by the
// native class name the package reader chose for it; none for a class
// without a decoder. The cursor's base is where those bytes lie in the file
// (the export's end minus what is left), so messages and lazy-array skip
// offsets are file offsets. `export_index` must be below the export count.
package::PResult<std::optional<NativeData>> decode_export_native(
    const package::Package& package, std::size_t export_index,
    const package::DecodedExport& decoded);

}  // namespace qv7::assets
