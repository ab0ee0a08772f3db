// The demo game's texture package: textures in four pixel formats, drawn
// from code (stone walls with their palette, floor tiles, wood, plaster,
// metal, a cloudy sky, a flame in cells and a smoke puff), and the
// materials over them: a shader, a final blend
// over a shader, and a panner that slides the sky.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/native_records.h"
#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_particles.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_water.h"
#include "support/native_writer.h"

namespace qv7::testing::demo {
namespace {

constexpr std::uint8_t kFormatP8 = 0;
constexpr std::uint8_t kFormatDxt1 = 3;
constexpr std::uint8_t kFormatDxt5 = 8;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// An image as rows of texels, top row first.
struct Image {
  std::uint32_t size = 0;  // square
  std::vector<Rgba> texels;
  Rgba at(std::uint32_t x, std::uint32_t y) const { return texels[y * size + x]; }
};

// A repeatable value noise: the same texel always gets the same value.
std::uint32_t hash2(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}
// Noise in 0..1 on a grid of `cell` texels, smoothly blended, wrapping at `size`.
float smooth_noise(std::uint32_t x, std::uint32_t y, std::uint32_t cell, std::uint32_t size,
                   std::uint32_t seed) {
  const std::uint32_t cells = size / cell;
  const std::uint32_t cx = x / cell, cy = y / cell;
  const float fx = static_cast<float>(x % cell) / static_cast<float>(cell);
  const float fy = static_cast<float>(y % cell) / static_cast<float>(cell);
  auto corner = [&](std::uint32_t i, std::uint32_t j) {
    return static_cast<float>(hash2(i % cells, j % cells, seed) & 0xFFFF) / 65535.0f;
  };
  const float top = corner(cx, cy) + (corner(cx + 1, cy) - corner(cx, cy)) * fx;
  const float bottom = corner(cx, cy + 1) + (corner(cx + 1, cy + 1) - corner(cx, cy + 1)) * fx;
  return top + (bottom - top) * fy;
}
std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}
Rgba shade(Rgba c, float f) {
  return {to_byte(c.r * f), to_byte(c.g * f), to_byte(c.b * f), c.a};
}

template <class Fn>
Image draw(std::uint32_t size, Fn texel) {
  Image img{size, {}};
  img.texels.reserve(std::size_t{size} * size);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) img.texels.push_back(texel(x, y));
  }
  return img;
}

// Floor: large grey-blue tiles with dark grout and a little grain.
Image floor_image() {
  return draw(128, [](std::uint32_t x, std::uint32_t y) {
    const bool grout = x % 64 < 2 || y % 64 < 2;
    const bool dark = ((x / 64) + (y / 64)) % 2 == 1;
    const float grain = 0.85f + 0.3f * smooth_noise(x, y, 8, 128, 7);
    const Rgba base = dark ? Rgba{96, 104, 124} : Rgba{176, 180, 188};
    return grout ? Rgba{40, 40, 44} : shade(base, grain);
  });
}

// Plaster: warm off-white with soft blotches.
Image plaster_image() {
  return draw(64, [](std::uint32_t x, std::uint32_t y) {
    const float n = 0.8f + 0.2f * smooth_noise(x, y, 16, 64, 3) + 0.05f * smooth_noise(x, y, 4, 64, 4);
    return shade(Rgba{230, 220, 200}, n);
  });
}

// Wood: planks with grain running along x, and a darker border.
Image wood_image() {
  return draw(64, [](std::uint32_t x, std::uint32_t y) {
    if (x < 4 || y < 4 || x >= 60 || y >= 60) return Rgba{86, 52, 26};
    const bool seam = y % 14 == 4;
    const float grain = 0.75f + 0.25f * std::sin(static_cast<float>(y) * 1.7f +
                                                 4.0f * smooth_noise(x, y, 16, 64, 11));
    return seam ? Rgba{70, 42, 20} : shade(Rgba{184, 124, 66}, grain);
  });
}

// Metal: brushed steel with horizontal streaks and rivets at the corners.
Image metal_image() {
  return draw(64, [](std::uint32_t x, std::uint32_t y) {
    const float streak = 0.8f + 0.2f * smooth_noise(x, y, 32, 64, 21) +
                         0.06f * static_cast<float>(hash2(0, y, 22) % 3);
    const std::uint32_t dx = (x + 8) % 32, dy = (y + 8) % 32;
    const bool rivet = (dx >= 14 && dx <= 17) && (dy >= 14 && dy <= 17);
    return rivet ? Rgba{220, 224, 230} : shade(Rgba{150, 156, 166}, streak);
  });
}

// Sky: a blue gradient with soft white clouds.
Image sky_image() {
  return draw(64, [](std::uint32_t x, std::uint32_t y) {
    const float t = static_cast<float>(y) / 63.0f;
    const Rgba blue{static_cast<std::uint8_t>(70 + 60 * t), static_cast<std::uint8_t>(120 + 70 * t), 230};
    float cloud = smooth_noise(x, y, 16, 64, 31) * 0.7f + smooth_noise(x, y, 8, 64, 32) * 0.3f;
    cloud = std::clamp((cloud - 0.55f) * 3.0f, 0.0f, 1.0f);
    return Rgba{to_byte(blue.r + (250 - blue.r) * cloud), to_byte(blue.g + (250 - blue.g) * cloud),
                to_byte(blue.b + (250 - blue.b) * cloud), 255};
  });
}

// Water: deep blue-green with soft lighter ripples.
Image water_image() {
  return draw(64, [](std::uint32_t x, std::uint32_t y) {
    const float ripple = 0.8f + 0.2f * std::sin(static_cast<float>(x + y) * 0.4f +
                                                 3.0f * smooth_noise(x, y, 16, 64, 51));
    return shade(Rgba{40, 110, 150}, ripple);
  });
}

// Flame: 4 x 2 cells of 16 x 32 texels, a tongue of fire in each, taller
// and narrower from cell to cell; white at its core, yellow to its edge,
// fading out in alpha.
Image flame_image() {
  return draw(64, [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t cell = (y / 32) * 4 + x / 16;
    const float cx = static_cast<float>(x % 16) - 7.5f;
    const float cy = static_cast<float>(y % 32);  // 0 at the top of the cell
    const float height = 20.0f + 1.5f * static_cast<float>(cell);
    const float from_base = 30.0f - cy;  // the flame stands on the cell's bottom
    if (from_base < 0.0f || from_base > height) return Rgba{0, 0, 0, 0};
    const float half_width = 6.5f * std::sin(3.14159f * from_base / height) * (1.0f - 0.03f * static_cast<float>(cell));
    const float edge = half_width > 0.0f ? std::fabs(cx) / half_width : 2.0f;
    if (edge >= 1.0f) return Rgba{0, 0, 0, 0};
    const float core = 1.0f - edge;
    return Rgba{255, to_byte(160.0f + 95.0f * core), to_byte(40.0f + 200.0f * core * core), to_byte(255.0f * core)};
  });
}

// Smoke: a soft grey puff, opaque in the middle and clear at the rim.
Image smoke_image() {
  return draw(32, [](std::uint32_t x, std::uint32_t y) {
    const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
    const float r = std::sqrt(dx * dx + dy * dy) / 15.5f;
    const float density = std::clamp(1.0f - r, 0.0f, 1.0f) * (0.8f + 0.2f * smooth_noise(x, y, 8, 32, 51));
    const std::uint8_t grey = to_byte(110.0f + 90.0f * density);
    return Rgba{grey, grey, to_byte(grey + 6.0f), to_byte(255.0f * density * density)};
  });
}

// Stone: an index image over a 16-colour palette of greys and browns, laid
// as courses of blocks with mortar in colour 0.
constexpr std::uint32_t kStoneColours = 16;
std::vector<assets::Color> stone_palette() {
  std::vector<assets::Color> p;
  for (std::uint32_t i = 0; i < kStoneColours; ++i) {
    const auto v = static_cast<std::uint8_t>(60 + i * 10);
    p.push_back({.b = static_cast<std::uint8_t>(v - 10), .g = static_cast<std::uint8_t>(v - 2),
                 .r = v, .a = 255});
  }
  p[0] = {.b = 34, .g = 38, .r = 42, .a = 255};  // mortar
  return p;
}
std::vector<std::uint8_t> stone_indices(std::uint32_t size) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint32_t course = y / 16;
      const std::uint32_t shifted = x + (course % 2) * 16;
      if (y % 16 == 0 || shifted % 32 == 0) {
        out.push_back(0);
        continue;
      }
      const std::uint32_t block = hash2(shifted / 32, course, 41) % 6;
      const float n = smooth_noise(x, y, 4, size, 42);
      out.push_back(static_cast<std::uint8_t>(std::min<std::uint32_t>(
          kStoneColours - 1, 1 + block + static_cast<std::uint32_t>(n * 8.0f))));
    }
  }
  return out;
}
// Halves an index image by taking every second texel.
std::vector<std::uint8_t> halve_indices(const std::vector<std::uint8_t>& in, std::uint32_t size) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < size; y += 2) {
    for (std::uint32_t x = 0; x < size; x += 2) out.push_back(in[y * size + x]);
  }
  return out;
}
// Halves an image by averaging 2x2 texels.
Image halve(const Image& in) {
  return draw(in.size / 2, [&](std::uint32_t x, std::uint32_t y) {
    unsigned r = 0, g = 0, b = 0, a = 0;
    for (std::uint32_t j = 0; j < 2; ++j) {
      for (std::uint32_t i = 0; i < 2; ++i) {
        const Rgba c = in.at(2 * x + i, 2 * y + j);
        r += c.r, g += c.g, b += c.b, a += c.a;
      }
    }
    return Rgba{static_cast<std::uint8_t>(r / 4), static_cast<std::uint8_t>(g / 4),
                static_cast<std::uint8_t>(b / 4), static_cast<std::uint8_t>(a / 4)};
  });
}

// RGBA8 texels are stored blue, green, red, alpha.
ByteVec rgba8_bytes(const Image& img) {
  ByteVec out;
  for (const Rgba& c : img.texels) out.insert(out.end(), {c.b, c.g, c.r, c.a});
  return out;
}

std::uint16_t to_565(Rgba c) {
  return static_cast<std::uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}
Rgba from_565(std::uint16_t v) {
  const auto r = static_cast<std::uint8_t>((v >> 11) & 31), g = static_cast<std::uint8_t>((v >> 5) & 63),
             b = static_cast<std::uint8_t>(v & 31);
  return {static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
          static_cast<std::uint8_t>(b << 3 | b >> 2), 255};
}
int luma(Rgba c) { return c.r * 3 + c.g * 6 + c.b; }
int distance2(Rgba a, Rgba b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// A four-colour block: the darkest and brightest texels as end points, every
// texel given the nearest of the four colours. The end points are ordered
// so the block never falls into the three-colour mode.
void write_colour_block(ByteWriter& w, const std::array<Rgba, 16>& block) {
  Rgba lo = block[0], hi = block[0];
  for (const Rgba& c : block) {
    if (luma(c) < luma(lo)) lo = c;
    if (luma(c) > luma(hi)) hi = c;
  }
  std::uint16_t c0 = to_565(hi), c1 = to_565(lo);
  if (c0 < c1) std::swap(c0, c1);
  if (c0 == c1) {  // a flat block: all texels take colour 0
    w.u16(c0).u16(c1).u32(0);
    return;
  }
  const Rgba e0 = from_565(c0), e1 = from_565(c1);
  auto mix = [](Rgba a, Rgba b, int wa, int wb) {
    return Rgba{static_cast<std::uint8_t>((a.r * wa + b.r * wb) / 3),
                static_cast<std::uint8_t>((a.g * wa + b.g * wb) / 3),
                static_cast<std::uint8_t>((a.b * wa + b.b * wb) / 3), 255};
  };
  const std::array<Rgba, 4> palette = {e0, e1, mix(e0, e1, 2, 1), mix(e0, e1, 1, 2)};
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint32_t best = 0;
    for (std::uint32_t k = 1; k < 4; ++k) {
      if (distance2(block[i], palette[k]) < distance2(block[i], palette[best])) best = k;
    }
    bits |= best << (2 * i);
  }
  w.u16(c0).u16(c1).u32(bits);
}

// An eight-level alpha block between the smallest and largest alpha.
void write_alpha_block(ByteWriter& w, const std::array<Rgba, 16>& block) {
  std::uint8_t lo = 255, hi = 0;
  for (const Rgba& c : block) lo = std::min(lo, c.a), hi = std::max(hi, c.a);
  std::uint64_t bits = 0;
  if (hi != lo) {
    std::array<int, 8> levels{hi, lo};
    for (int k = 1; k <= 6; ++k) levels[1 + k] = ((7 - k) * hi + k * lo) / 7;
    for (std::size_t i = 0; i < 16; ++i) {
      std::uint64_t best = 0;
      for (std::uint64_t k = 1; k < 8; ++k) {
        if (std::abs(block[i].a - levels[k]) < std::abs(block[i].a - levels[best])) best = k;
      }
      bits |= best << (3 * i);
    }
  }
  w.u8(hi).u8(lo);
  for (int i = 0; i < 6; ++i) w.u8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

ByteVec dxt_bytes(const Image& img, bool with_alpha) {
  ByteWriter w;
  for (std::uint32_t by = 0; by < img.size; by += 4) {
    for (std::uint32_t bx = 0; bx < img.size; bx += 4) {
      std::array<Rgba, 16> block;
      for (std::uint32_t i = 0; i < 16; ++i) block[i] = img.at(bx + i % 4, by + i / 4);
      if (with_alpha) write_alpha_block(w, block);
      write_colour_block(w, block);
    }
  }
  return w.take();
}

std::uint8_t log2_of(std::uint32_t size) {
  std::uint8_t bits = 0;
  while ((1u << bits) < size) ++bits;
  return bits;
}

}  // namespace

MipBytes mip(ByteVec pixels, std::uint32_t size) {
  return {std::move(pixels), size, size, log2_of(size), log2_of(size)};
}

ObjRef add_texture(ScriptPackageWriter& w, ObjRef texture_class, std::string_view name,
                   std::uint8_t format, std::uint32_t size, std::vector<MipBytes> mips,
                   ObjRef palette) {
  std::vector<TagSpec> tags;
  if (format != kFormatP8) tags.push_back(byte_tag(w, "Format", format));
  if (palette != 0) tags.push_back(object_tag(w, "Palette", palette));
  tags.push_back(byte_tag(w, "UBits", log2_of(size)));
  tags.push_back(byte_tag(w, "VBits", log2_of(size)));
  tags.push_back(int_tag(w, "USize", static_cast<std::int32_t>(size)));
  tags.push_back(int_tag(w, "VSize", static_cast<std::int32_t>(size)));
  tags.push_back(int_tag(w, "UClamp", static_cast<std::int32_t>(size)));
  tags.push_back(int_tag(w, "VClamp", static_cast<std::int32_t>(size)));
  const ObjRef ref = w.add_object(texture_class, 0, name, tags, 0x00070004);
  append_native(w, ref, [mips = std::move(mips)](ByteWriter& out, std::uint64_t base) {
    write_mips(out, mips, base);
  });
  return ref;
}

namespace {

std::vector<MipBytes> rgba8_mips(const Image& top) {
  return {mip(rgba8_bytes(top), top.size), mip(rgba8_bytes(halve(top)), top.size / 2)};
}
std::vector<MipBytes> dxt_mips(const Image& top, bool with_alpha) {
  return {mip(dxt_bytes(top, with_alpha), top.size),
          mip(dxt_bytes(halve(top), with_alpha), top.size / 2)};
}

}  // namespace

ByteVec texture_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  const ObjRef texture = w.import_class(kDemoEnginePackage, "Texture");
  const ObjRef palette_class = w.import_class(kDemoEnginePackage, "Palette");
  const ObjRef shader = w.import_class(kDemoEnginePackage, "Shader");
  const ObjRef final_blend = w.import_class(kDemoEnginePackage, "FinalBlend");
  const ObjRef panner = w.import_class(kDemoEnginePackage, "TexPanner");
  constexpr std::uint32_t kFlags = 0x00070004;

  const ObjRef stone_pal = w.add_object(palette_class, 0, "StonePal", {}, kFlags);
  append_native(w, stone_pal, [](ByteWriter& out, std::uint64_t) {
    write_list(out, stone_palette(), write_color);
  });
  constexpr std::uint32_t kStoneSize = 64;
  const std::vector<std::uint8_t> stone = stone_indices(kStoneSize);
  const ObjRef stone_tex =
      add_texture(w, texture, "Stone", kFormatP8, kStoneSize,
                  {mip(stone, kStoneSize), mip(halve_indices(stone, kStoneSize), kStoneSize / 2)},
                  stone_pal);

  add_texture(w, texture, kFloorMaterial, kFormatDxt1, 128, dxt_mips(floor_image(), false));
  add_texture(w, texture, kCeilingMaterial, kFormatRgba8, 64, rgba8_mips(plaster_image()));
  add_texture(w, texture, kCrateMaterial, kFormatDxt5, 64, dxt_mips(wood_image(), true));
  const ObjRef metal = add_texture(w, texture, "Metal", kFormatRgba8, 64, rgba8_mips(metal_image()));
  const ObjRef sky = add_texture(w, texture, "Sky", kFormatRgba8, 64, rgba8_mips(sky_image()));
  add_texture(w, texture, kFlameTexture, kFormatRgba8, 64, rgba8_mips(flame_image()));
  add_texture(w, texture, kSmokeTexture, kFormatRgba8, 32, rgba8_mips(smoke_image()));

  // The walls' shader only passes its diffuse texture on: blend code 0.
  w.add_object(shader, 0, kWallMaterial, {object_tag(w, "Diffuse", stone_tex)}, kFlags);
  const ObjRef metal_shader = w.add_object(
      shader, 0, "MetalShader",
      {object_tag(w, "Diffuse", metal), object_tag(w, "Specular", metal)}, kFlags);
  w.add_object(final_blend, 0, kMetalMaterial,
               {object_tag(w, "Material", metal_shader), bool_tag(w, "AlphaTest", false)}, kFlags);
  // The sky drifts slowly along +x.
  w.add_object(panner, 0, kSkyMaterial,
               {object_tag(w, "Material", sky), rotator_tag(w, "PanDirection", 0, 0, 0),
                float_tag(w, "PanRate", 0.05f)},
               kFlags);
  // The basin's water.
  add_texture(w, texture, kWaterTexture, kFormatRgba8, 64, rgba8_mips(water_image()));
  return w.build().bytes;
}

}  // namespace qv7::testing::demo
