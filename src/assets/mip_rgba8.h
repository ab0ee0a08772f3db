#pragma once
// decode_mip_rgba8: one mip of any decodable texture format to tight RGBA8.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "assets/native_records.h"
#include "assets/texture_mips.h"

namespace qv7::assets {

// The bytes one mip of this size needs, or none for the formats that hold no
// decodable pixels and for sizes whose byte count does not fit in 64 bits.
std::optional<std::uint64_t> mip_bytes_needed(TextureFormat format, std::uint32_t width,
                                              std::uint32_t height);

// width x height x 4 bytes, red, green, blue, alpha per pixel, rows in stored
// order. None when the format is not decodable, a P8 mip has no palette, or
// the data is shorter than the size needs (longer data is fine). A P8 index
// past the end of the palette gives transparent black.
std::optional<std::vector<std::uint8_t>> decode_mip_rgba8(
    TextureFormat format, std::uint32_t width, std::uint32_t height,
    std::span<const std::uint8_t> data,
    std::optional<std::span<const Color>> palette = std::nullopt);

}  // namespace qv7::assets
