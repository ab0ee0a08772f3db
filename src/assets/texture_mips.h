#pragma once
// The mip list of a texture export and the extra records of procedural
// textures. Pixels stay in the package file; a Mip only says where.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

// The value of a texture's "Format" property byte.
enum class TextureFormat : std::uint8_t {
  P8 = 0,
  Rgba7 = 1,
  Rgb16 = 2,
  Dxt1 = 3,
  Rgb8 = 4,
  Rgba8 = 5,
  NoData = 6,
  Dxt3 = 7,
  Dxt5 = 8,
  L8 = 9,
  G16 = 10,
  Rrrgggbbb = 11,
};

// None for a byte that names no format (above 11).
std::optional<TextureFormat> texture_format_from_byte(std::uint8_t value);

struct Mip {
  FileRange data;  // the pixel bytes, as an absolute range of the package file
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t ubits = 0;
  std::uint8_t vbits = 0;
  bool operator==(const Mip&) const = default;
};

// Kept unparsed: nothing draws fire from these.
using FireRecord = std::array<std::uint8_t, 8>;

struct ProceduralTexture {
  std::vector<Mip> mips;
  std::vector<FireRecord> fire_records;  // only for "FireTexture"
  bool operator==(const ProceduralTexture&) const = default;
};

// The whole native data of "Texture", "Cubemap" and "MovieTexture"; the
// first mip is the top one.
PResult<std::vector<Mip>> read_texture_mips(Reader& reader);
PResult<std::vector<FireRecord>> read_fire_records(Reader& reader);
// The native data of the procedural texture classes ("WetTexture",
// "IceTexture", "FireTexture", "WaveTexture", "WaterTexture"); only
// "FireTexture" carries fire records after its mips.
PResult<ProceduralTexture> decode_texture(Reader& reader, std::string_view class_name);

}  // namespace qv7::assets
