#pragma once
// The one gate every package image passes before it becomes a texture.
// Images the GPU layer would refuse (sides outside 1..8192, a byte count
// that is not 4 x width x height) come from damaged packages: they are drawn
// like missing ones rather than stopping the program.

#include <array>
#include <cstdint>

#include "render/gpu.h"
#include "render/texture_record.h"

namespace qv7::render {

// What stands in for a missing texture: a light grey texel on surfaces and
// mesh sections, a white one on particles and overlay quads (so exactly
// their colour shows).
inline constexpr std::array<uint8_t, 4> kMissingSurfaceTexel = {200, 200, 200, 255};
inline constexpr std::array<uint8_t, 4> kWhiteTexel = {255, 255, 255, 255};

bool uploadable(const SharedTextureImage& image);

// The image as an sRGB colour texture; null when the gate refuses it.
TextureViewPtr upload_colour_texture(const Gpu& gpu, const SharedTextureImage& image);

}  // namespace qv7::render
