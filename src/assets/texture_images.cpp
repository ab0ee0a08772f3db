// The RGBA8 images of textures: texture_info with the masking and alpha
// rules of the game's textures, the three cached getters and the one-channel
// image. Declared in assets/materials.h.

#include <algorithm>
#include <cmath>
#include <span>

#include "assets/materials.h"
#include "assets/mip_rgba8.h"
#include "assets/texture_mips.h"
#include "package/object.h"

namespace qv7::assets {

using package::DecodedExport;
using package::Package;
using package::SharedPackage;
using package::Tag;
using package::TagType;

namespace {

constexpr std::uint8_t kOpaqueAlpha = 255;

// The drawing properties of a texture export.
struct TextureProperties {
  TextureFormat format = TextureFormat::P8;
  std::optional<package::ObjRef> palette;
  bool masked = false;
  bool alpha_texture = false;
};

// Decodes the export's tagged properties and picks out those that affect drawing. An export that
// fails to decode or has an unknown format gives nullopt, while missing tags fall back to
// defaults.
std::optional<TextureProperties> read_texture_properties(Loader& loader, const Package& package,
                                                         std::size_t export_index) {
  const package::ClassChain chain = package::class_of_export(loader.package_set(), package, export_index);
  auto decoded = package::decode_export(package, export_index, *chain);
  if (!decoded.ok()) return std::nullopt;
  const auto& tags = decoded->properties;
  TextureProperties props;
  const Tag* format = package::find_tag(package, tags, "Format", 0);
  // A missing or empty Format tag counts as format byte 0.
  const std::uint8_t format_byte = format && !format->data.empty() ? format->data[0] : 0;
  const std::optional<TextureFormat> known_format = texture_format_from_byte(format_byte);
  if (!known_format) return std::nullopt;
  props.format = *known_format;
  if (const Tag* palette = package::find_tag(package, tags, "Palette", 0)) {
    props.palette = package::tag_object_ref(*palette);
  }
  props.masked = package::tag_bool(package::find_tag(package, tags, "bMasked", 0));
  props.alpha_texture = package::tag_bool(package::find_tag(package, tags, "bAlphaTexture", 0));
  return props;
}

// The bytes of a mip, when its range lies inside the package's file.
std::optional<std::span<const std::uint8_t>> mip_bytes(const Package& package, const Mip& mip) {
  const std::uint64_t size = package.data.size();
  // Comparing the length with the space left avoids adding offset and length, which could
  // overflow. With a file of 100 bytes, offset 90 and length 20, 20 is more than the remaining 10
  // and the mip is refused.
  if (mip.data.offset > size || mip.data.length > size - mip.data.offset) return std::nullopt;
  return std::span<const std::uint8_t>(package.data).subspan(static_cast<std::size_t>(mip.data.offset),
                                                             static_cast<std::size_t>(mip.data.length));
}

// The reference may lead to another package, so the palette is loaded from the package and export
// that resolve_package_ref returns. The colours are copied out, so the result does not depend on
// how long the asset lives.
std::optional<std::vector<Color>> texture_palette(Loader& loader, const SharedPackage& package,
                                                  std::optional<package::ObjRef> ref) {
  if (!ref) return std::nullopt;
  auto target = package::resolve_package_ref(loader.package_set(), package, *ref);
  if (!target) return std::nullopt;
  const Asset asset = load_asset(loader, target->first, target->second);
  const PaletteData* palette = native_as<PaletteData>(asset);
  if (!palette) return std::nullopt;
  return palette->colors;
}

// A baked fire texture that was never drawn into: every index is 0.
bool all_indices_zero(std::span<const std::uint8_t> indices, std::uint64_t pixel_count) {
  // Looks at no more than one index per pixel, so bytes beyond the image are ignored. An empty
  // range counts as all zero.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(indices.size(), pixel_count));
  return std::all_of(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n),
                     [](std::uint8_t i) { return i == 0; });
}

// A radial glow from the palette's last colour at the centre, fully opaque,
// to its first colour at the rim and beyond, fully transparent.
void paint_radial_gradient(TextureRgba& image, const std::vector<Color>& palette) {
  // The palette must not be empty, or this subtraction would wrap round; the caller asks for at
  // least two colours.
  const std::size_t last = palette.size() - 1;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // The half steps sample pixel centres, mapped to -1 to 1 across the image. In a 4x4 image, x
      // = 1 gives (1.5 / 4) * 2 - 1 = -0.25.
      const float u = ((static_cast<float>(x) + 0.5f) / static_cast<float>(image.width)) * 2.0f - 1.0f;
      const float v = ((static_cast<float>(y) + 0.5f) / static_cast<float>(image.height)) * 2.0f - 1.0f;
      float f = std::clamp(1.0f - std::sqrt(u * u + v * v), 0.0f, 1.0f);
      // Squaring makes the glow fall off faster towards the rim. For pixel (1, 1) of a 4x4 image
      // the distance is about 0.354, so f goes from 0.646 to 0.418; with 256 colours that gives
      // index 106 and alpha 106. Corner pixel (0, 0) lies at distance 1.06 and is clamped to index
      // 0 and alpha 0.
      f *= f;
      const std::size_t index =
          std::min(static_cast<std::size_t>(std::floor(static_cast<float>(last) * f)), last);
      const Color& c = palette[index];
      const float alpha = std::clamp(std::trunc(f * 255.0f), 0.0f, 255.0f);
      std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
      px[3] = static_cast<std::uint8_t>(alpha);
    }
  }
}

SharedTexture share(std::optional<TextureRgba> image) {
  if (!image) return nullptr;
  return std::make_shared<const TextureRgba>(std::move(*image));
}

}  // namespace

// Decodes the first mip to RGBA8 and then settles its alpha. The cases below are tried in order
// and set at most one of masked and translucent. alpha_mode matters only once the undrawn fire
// texture and masked cases are ruled out: it keeps the decoded alpha even when the texture has no
// alpha flag.
std::optional<TextureRgba> texture_info(Loader& loader, const SharedPackage& package,
                                        std::size_t export_index, bool alpha_mode) {
  if (!package || export_index >= package->exports.size()) return std::nullopt;
  const std::optional<TextureProperties> props = read_texture_properties(loader, *package, export_index);
  if (!props) return std::nullopt;

  const Asset asset = load_asset(loader, package, export_index);
  const std::vector<Mip>* mips = nullptr;
  bool procedural = false;
  if (const TextureData* texture = native_as<TextureData>(asset)) {
    mips = &texture->mips;
  } else if (const ProceduralTexture* texture = native_as<ProceduralTexture>(asset)) {
    mips = &texture->mips;
    procedural = true;
  }
  if (!mips || mips->empty()) return std::nullopt;

  const std::optional<std::vector<Color>> palette = texture_palette(loader, package, props->palette);
  const Mip& mip = mips->front();
  const auto bytes = mip_bytes(*package, mip);
  if (!bytes) return std::nullopt;
  auto rgba = decode_mip_rgba8(props->format, mip.width, mip.height, *bytes,
                               palette ? std::optional<std::span<const Color>>(*palette) : std::nullopt);
  if (!rgba) return std::nullopt;

  TextureRgba image{std::move(*rgba), mip.width, mip.height, false, false};
  // Widened before multiplying, since 65536 * 65536 would wrap to 0 in 32 bits.
  const std::uint64_t pixel_count = static_cast<std::uint64_t>(mip.width) * mip.height;
  const bool p8 = props->format == TextureFormat::P8;
  // Tests the stored palette indices, not the decoded colours, because index 0 may map to a
  // visible colour.
  if (p8 && procedural && all_indices_zero(*bytes, pixel_count)) {
    if (palette && palette->size() >= 2) paint_radial_gradient(image, *palette);
    image.translucent = true;
  } else if (props->masked || (p8 && palette && !palette->empty() && palette->front().a == 0)) {
    if (p8) {
      for (std::uint64_t i = 0; i < pixel_count && i < bytes->size(); ++i) {
        // Index 0 is the hole in a masked P8 texture, so its colour is cleared along with its
        // alpha. Other formats keep the alpha they were decoded with.
        if ((*bytes)[i] == 0) std::fill_n(&image.rgba[i * 4], 4, std::uint8_t{0});
      }
    }
    image.masked = true;
  } else if (alpha_mode) {
    image.translucent = props->alpha_texture;
  } else if (props->alpha_texture) {
    image.translucent = true;
  } else {
    // With no masking or alpha flag, the decoded alpha is overwritten; starting at byte 3 and
    // stepping by 4 touches only the alpha bytes.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = kOpaqueAlpha;
  }
  return image;
}

SharedTexture texture_rgba(Loader& loader, const SharedPackage& package, std::size_t export_index) {
  if (!package) return nullptr;
  AssetKey key = lowercase_key(package->name, export_index);
  // The outer optional tells whether the key is cached; the pointer inside may be null, which is a
  // remembered failure and is returned without decoding again.
  if (std::optional<SharedTexture> hit = loader.texture_cache.find(key)) return *hit;
  SharedTexture image = share(texture_info(loader, package, export_index, false));
  loader.texture_cache.store(std::move(key), image);
  return image;
}

// Shares texture_cache and its keys with texture_rgba, so what one getter stores the other may
// find. A masked hit can be reused because texture_info handles masking before it looks at
// alpha_mode. An unmasked or null entry is decoded again, as texture_rgba may have made its alpha
// opaque.
SharedTexture texture_rgba_alpha(Loader& loader, const SharedPackage& package, std::size_t export_index) {
  if (!package) return nullptr;
  AssetKey key = lowercase_key(package->name, export_index);
  if (std::optional<SharedTexture> hit = loader.texture_cache.find(key); hit && *hit && (*hit)->masked) {
    return *hit;
  }
  std::optional<TextureRgba> decoded = texture_info(loader, package, export_index, true);
  if (decoded) {
    // Forcing masked makes the stored image pass the cache test above on the next call.
    decoded->masked = true;
    decoded->translucent = false;
  }
  SharedTexture image = share(std::move(decoded));
  loader.texture_cache.store(std::move(key), image);
  return image;
}

// Also decodes in alpha mode, but keeps the flags from texture_info and uses a separate cache, so
// its images don't replace those of the other two getters.
SharedTexture texture_rgba_second_cache(Loader& loader, const SharedPackage& package,
                                        std::size_t export_index) {
  if (!package) return nullptr;
  AssetKey key = lowercase_key(package->name, export_index);
  if (std::optional<SharedTexture> hit = loader.alpha_texture_cache.find(key)) return *hit;
  SharedTexture image = share(texture_info(loader, package, export_index, true));
  loader.alpha_texture_cache.store(std::move(key), image);
  return image;
}

// Spreads one channel of the first mip over all four bytes of each pixel. It takes only
// TextureData, so a procedural texture gives nullopt, and the result is not put in either texture
// cache.
std::optional<TextureRgba> texture_channel_image(Loader& loader, const SharedPackage& package,
                                                 std::size_t export_index) {
  if (!package || export_index >= package->exports.size()) return std::nullopt;
  const std::optional<TextureProperties> props = read_texture_properties(loader, *package, export_index);
  if (!props) return std::nullopt;
  const TextureData* texture = native_as<TextureData>(load_asset(loader, package, export_index));
  if (!texture || texture->mips.empty()) return std::nullopt;
  const Mip& mip = texture->mips.front();
  const auto bytes = mip_bytes(*package, mip);
  if (!bytes) return std::nullopt;
  const auto rgba = decode_mip_rgba8(props->format, mip.width, mip.height, *bytes);
  if (!rgba) return std::nullopt;

  const bool has_alpha = props->format == TextureFormat::Rgba8 || props->format == TextureFormat::Dxt3 ||
                         props->format == TextureFormat::Dxt5;
  // Formats listed above use alpha, the others use red. A decoded pixel of 10, 20, 30, 40 becomes
  // four 40s for Dxt5 and four 10s for a format not listed.
  const std::size_t channel = has_alpha ? 3 : 0;
  TextureRgba image{std::vector<std::uint8_t>(rgba->size()), mip.width, mip.height, false, false};
  for (std::size_t i = 0; i + 3 < rgba->size(); i += 4) {
    std::fill_n(&image.rgba[i], 4, (*rgba)[i + channel]);
  }
  return image;
}

}  // namespace qv7::assets
