/*
 * Turns one export of a package into decoded native data and remembers the outcome. A request goes
 * through load_asset, which looks in the loader's cache and, on a miss, has the export's property
 * list decoded, places a reader on the bytes left after it and picks a decoder by class name. The
 * small wrap helpers bring the differing decoder results into one variant type, boxing the large
 * records. Errors travel as results up to decode_asset, which flattens them to null, and that null
 * is cached like a success.
 */
#include "assets/loader.h"

#include <array>
#include <functional>
#include <utility>

#include "core/text.h"
#include "package/object.h"

namespace qv7::assets {

using package::DecodedExport;
using package::Package;
using package::PackageError;
using package::PResult;
using package::SharedPackage;

namespace {

constexpr std::array<std::string_view, 17> kNativeKindNames = {
    "Palette",       "Texture",      "Sound",          "StaticMesh",
    "Polys",         "Model",        "StaticMeshInstance", "Level",
    "TerrainSector", "TerrainInfo",  "ConvexVolume",   "KMeshProps",
    "ProceduralTexture", "Font",     "MeshAnimation",  "SkeletalMesh",
    "VertMesh",
};
// Only the number of names is checked here. A name in the wrong place still compiles, so the order
// has to be kept in step with the alternatives of NativeData by hand.
static_assert(kNativeKindNames.size() == std::variant_size_v<NativeData>);

// Moves the record into an allocation of its own, where it is const from then on. The argument is
// emptied, so pass only a value that is no longer needed.
template <class T>
NativeData boxed(T&& record) {
  return NativeData{Boxed<std::decay_t<T>>(std::make_unique<const std::decay_t<T>>(std::move(record)))};
}

// Wraps a decoder's record into a NativeData alternative.
template <class T, class Wrap>
PResult<std::optional<NativeData>> wrap(PResult<T> decoded, Wrap make) {
  // An error passes through unchanged, so `make` runs only on a decoded record. The optional
  // returned from here is always filled; the empty one stands for a class without a decoder.
  if (!decoded.ok()) return core::Err{std::move(decoded).error()};
  return std::optional<NativeData>(make(std::move(decoded).value()));
}

template <class T>
PResult<std::optional<NativeData>> plain(PResult<T> decoded) {
  return wrap(std::move(decoded), [](T&& r) { return NativeData{std::move(r)}; });
}

template <class T>
PResult<std::optional<NativeData>> in_box(PResult<T> decoded) {
  return wrap(std::move(decoded), [](T&& r) { return boxed(std::move(r)); });
}

PResult<std::optional<NativeData>> texture_mips(package::Reader& reader) {
  return wrap(read_texture_mips(reader),
              [](std::vector<Mip>&& mips) { return NativeData{TextureData{std::move(mips)}}; });
}

bool is_procedural_texture_class(std::string_view name) {
  return name == "WetTexture" || name == "IceTexture" || name == "FireTexture" ||
         name == "WaveTexture" || name == "WaterTexture";
}

}  // namespace

AssetKey lowercase_key(std::string_view package_name, std::uint64_t export_index) {
  return AssetKey{core::ascii_lower(package_name), export_index};
}

std::string_view native_kind_name(NativeKind kind) {
  return kNativeKindNames.at(static_cast<std::size_t>(kind));
}

PResult<std::optional<NativeData>> decode_native(std::string_view class_name,
                                                 const Package& package,
                                                 package::Reader& reader) {
  // Exact, case-sensitive names: the package reader reports the spelling of
  // its own class table.
  if (class_name == "Font") {
    return plain(decode_font(package.file_version, reader));
  }
  if (class_name == "Sound") {
    return wrap(decode_sound(package.file_version, reader), [&](Sound&& sound) {
      // The sound decoder gets only the file version and cannot look up names, so the format text
      // is filled in here, where the package is at hand. The cast through a signed 64-bit value
      // keeps the sign: an index of -1 becomes the largest 64-bit value, not 0xFFFFFFFF.
      sound.format = std::string(package::name_text(package, static_cast<std::uint64_t>(
                                                                  static_cast<std::int64_t>(sound.format_name))));
      return NativeData{std::move(sound)};
    });
  }
  if (class_name == "Polys") {
    return wrap(decode_polys(reader),
                [](std::vector<Poly>&& polys) { return NativeData{PolysData{std::move(polys)}}; });
  }
  if (class_name == "Model") return in_box(decode_model(reader));
  if (class_name == "Level") return in_box(decode_level(reader));
  if (class_name == "Palette") {
    return wrap(read_color_array(reader),
                [](std::vector<Color>&& colors) { return NativeData{PaletteData{std::move(colors)}}; });
  }
  if (class_name == "Texture" || class_name == "Cubemap" || class_name == "MovieTexture") {
    return texture_mips(reader);
  }
  if (class_name == "VertMesh") return in_box(decode_vert_mesh(reader));
  // These classes share one decoder, which is also given the class name.
  if (is_procedural_texture_class(class_name)) return plain(decode_texture(reader, class_name));
  if (class_name == "StaticMesh") return in_box(decode_static_mesh(reader));
  if (class_name == "StaticMeshInstance") return plain(decode_static_mesh_instance(reader));
  if (class_name == "KMeshProps") return plain(decode_kmesh_props(reader));
  if (class_name == "ConvexVolume") return plain(decode_convex_volume(reader));
  if (class_name == "TerrainInfo") return in_box(decode_terrain_info(reader));
  if (class_name == "TerrainSector") return plain(decode_terrain_sector(reader));
  if (class_name == "SkeletalMesh") return in_box(decode_skeletal_mesh(reader));
  if (class_name == "MeshAnimation") return in_box(decode_mesh_animation(reader));
  return std::optional<NativeData>();
}

PResult<std::optional<NativeData>> decode_export_native(const Package& package,
                                                       std::size_t export_index,
                                                       const DecodedExport& decoded) {
  const package::ExportEntry& entry = package.exports[export_index];
  // The unread rest is the tail of the export, so its file position is the export's end minus its
  // length. With offset 1000, size 200 and 50 bytes left, the base is 1150.
  const std::uint64_t base = static_cast<std::uint64_t>(entry.serial_offset) +
                             static_cast<std::uint64_t>(entry.serial_size) - decoded.rest.size();
  package::Reader reader(decoded.rest, base);
  return decode_native(decoded.class_name, package, reader);
}

namespace {

Asset decode_asset(package::PackageSet& set, const Package& package, std::size_t export_index) {
  const package::ClassChain chain = package::class_of_export(set, package, export_index);
  PResult<DecodedExport> decoded = package::decode_export(package, export_index, *chain);
  if (!decoded.ok()) return nullptr;
  // Native decoding applies only when the package reader left the body unparsed. An export whose
  // body it has already parsed gives null.
  if (!std::holds_alternative<package::object_data::Unparsed>(decoded->body)) return nullptr;
  PResult<std::optional<NativeData>> data = decode_export_native(package, export_index, *decoded);
  // Two cases end as null here: the decoder failed, or the class has no decoder. After this test
  // both dereferences below are valid, the first opening the result and the second the optional.
  if (!data.ok() || !data->has_value()) return nullptr;
  return std::make_shared<const NativeData>(std::move(**data));
}

}  // namespace

Asset load_asset(Loader& loader, const SharedPackage& package, std::size_t export_index) {
  // A null package or an index past the table returns before a key is built, so such requests
  // leave nothing in the cache.
  if (!package || export_index >= package->exports.size()) return nullptr;
  AssetKey key = lowercase_key(package->name, export_index);
  // A hit means that an entry exists, not that it holds data. A remembered failure returns its
  // null here without decoding again.
  if (std::optional<Asset> hit = loader.asset_cache.find(key)) return *hit;
  Asset asset = decode_asset(loader.package_set(), *package, export_index);
  // The key is given away only now, after the lookup has used it. The asset is copied, so the
  // cache and the caller share one decoded value.
  loader.asset_cache.store(std::move(key), asset);
  return asset;
}

}  // namespace qv7::assets
