// The RGBA8 images of textures: every post-processing case of texture_info,
// the cache rules of the three getters and the one-channel image.

#include <gtest/gtest.h>

#include "assets/materials.h"
#include "loader_fixture.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::kFormatL8;
using testing::kFormatP8;
using testing::kFormatRgba8;
using testing::LoaderFixture;
using testing::MaterialPackageWriter;
using testing::ObjRef;

// The three colour channels differ within each of kC0 to kC3, so a mix-up of blue, green and red
// cannot pass unnoticed.
constexpr Color kC0{.b = 1, .g = 2, .r = 3, .a = 255};
constexpr Color kC1{.b = 10, .g = 20, .r = 30, .a = 255};
constexpr Color kC2{.b = 40, .g = 50, .r = 60, .a = 255};
constexpr Color kC3{.b = 70, .g = 80, .r = 90, .a = 128};
constexpr Color kClear{.b = 9, .g = 9, .r = 9, .a = 0};

// Color is declared blue first, while images hold red, green, blue, alpha; the reordering happens
// here.
ByteVec rgba_of(Color c) { return {c.r, c.g, c.b, c.a}; }
ByteVec concat(std::initializer_list<ByteVec> parts) {
  ByteVec out;
  for (const ByteVec& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Two stored Rgba8 texels (blue, green, red, alpha each), alphas 10 and 20.
const ByteVec kRgbaTexels = {1, 2, 3, 10, 4, 5, 6, 20};
// Red and blue change places and the stored alphas 10 and 20 stay. This is the result when alpha
// is kept.
const ByteVec kRgbaDecoded = {3, 2, 1, 10, 6, 5, 4, 20};

// Builds a package of textures and palettes, writes it to disk and opens it through the loader. A
// test first adds its objects with texture() or through tex, then calls finish(), and only then
// asks for images: pkg is set by finish(), and objects added later would be absent from the
// written file. The ObjRef values from the adding step stay in use afterwards, turned into export
// indices by index_of.
class TextureImagesTest : public LoaderFixture {
 protected:
  ObjRef texture(testing::TextureSpec def) {
    // A spec without a width becomes 2 x 1, matching the two-texel pixel data used in most tests.
    // The height is overwritten as well, so a spec that wants its own height must also give a
    // width.
    if (def.width == 0) def.width = 2, def.height = 1;
    return tex.add_texture(def);
  }
  // Call it once the last object has been added, because tex.build() turns what tex holds at that
  // moment into the file.
  void finish() {
    write("Textures/Tex.utx", tex.build());
    open();
    pkg = package("Tex");
  }
  // Calls texture_info directly, so a test can choose the alpha mode and see the flags before a
  // caching getter handles the image.
  std::optional<TextureRgba> info(ObjRef ref, bool alpha_mode) {
    return texture_info(*loader, pkg, index_of(ref), alpha_mode);
  }

  // Must be declared before the two palettes: members are initialised in declaration order, and
  // the palette initialisers call tex.add_palette.
  MaterialPackageWriter tex;
  package::SharedPackage pkg;
  ObjRef palette = tex.add_palette("Pal", {kC0, kC1, kC2, kC3});
  ObjRef clear_palette = tex.add_palette("Clear", {kClear, kC1});
};

TEST_F(TextureImagesTest, PostProcessingCases) {
  // Pixel 0 has palette index 0, which a masked P8 texture turns into transparent black, so kC0
  // does not appear in the result. Pixel 1 has index 2 and becomes kC2.
  const ObjRef masked_p8 = texture({.name = "MaskedP8", .format = kFormatP8, .pixels = {0, 2}, .palette = palette,
                                    .masked = true});
  const ObjRef clear_first = texture({.name = "ClearFirst", .format = kFormatP8, .pixels = {0, 1},
                                      .palette = clear_palette});
  const ObjRef masked_rgba = texture({.name = "MaskedRgba", .format = kFormatRgba8, .pixels = kRgbaTexels,
                                      .masked = true});
  const ObjRef plain = texture({.name = "Plain", .format = kFormatRgba8, .pixels = kRgbaTexels});
  const ObjRef alpha = texture({.name = "Alpha", .format = kFormatRgba8, .pixels = kRgbaTexels,
                                .alpha_texture = true});
  finish();

  struct Case {
    ObjRef ref;
    bool alpha_mode;
    ByteVec rgba;
    bool masked;
    bool translucent;
  };
  // The same texels as kRgbaDecoded with alpha 255 in place of 10 and 20. Of the Rgba8 rows only
  // the plain texture without alpha mode expects this; a masked flag, an alpha flag or alpha mode
  // keeps the stored alphas.
  const ByteVec opaque = {3, 2, 1, 255, 6, 5, 4, 255};
  const Case cases[] = {
      {masked_p8, false, concat({{0, 0, 0, 0}, rgba_of(kC2)}), true, false},
      {masked_p8, true, concat({{0, 0, 0, 0}, rgba_of(kC2)}), true, false},
      // bMasked is false, but index 0 is a clear colour.
      {clear_first, false, concat({{0, 0, 0, 0}, rgba_of(kC1)}), true, false},
      {masked_rgba, false, kRgbaDecoded, true, false},
      {plain, true, kRgbaDecoded, false, false},
      {alpha, true, kRgbaDecoded, false, true},
      {alpha, false, kRgbaDecoded, false, true},
      {plain, false, opaque, false, false},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the assertions in the loop are the same lines for each case.
    SCOPED_TRACE(::testing::Message() << "ref " << c.ref << " alpha mode " << c.alpha_mode);
    auto image = info(c.ref, c.alpha_mode);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, c.rgba);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->masked, c.masked);
    EXPECT_EQ(image->translucent, c.translucent);
  }
}

TEST_F(TextureImagesTest, UnpaintedFireBecomesARadialGradient) {
  // Zero in all 25 pixels counts as unpainted. The odd size puts one pixel exactly in the centre,
  // where the gradient reaches its full value.
  const ObjRef fire = texture({.name = "Fire", .class_name = "FireTexture", .format = kFormatP8, .width = 5,
                               .height = 5, .pixels = ByteVec(25, 0), .palette = palette});
  // A gradient needs two colours to run between, so this palette makes the unpainted texture fall
  // back to its decoded pixels.
  const ObjRef one_colour = tex.add_palette("One", {kC2});
  const ObjRef dull = texture({.name = "Dull", .class_name = "FireTexture", .format = kFormatP8, .width = 2,
                               .height = 1, .pixels = {0, 0}, .palette = one_colour});
  const ObjRef lit = texture({.name = "Lit", .class_name = "FireTexture", .format = kFormatP8, .width = 2,
                              .height = 1, .pixels = {0, 1}, .palette = palette});
  finish();

  auto image = info(fire, false);
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->masked);
  EXPECT_TRUE(image->translucent);
  // Cuts the four bytes of one pixel out of the 5-wide image; (1, 2) starts at (2 x 5 + 1) x 4 =
  // 44.
  auto pixel = [&](std::size_t x, std::size_t y) {
    const std::size_t at = (y * 5 + x) * 4;
    return ByteVec(image->rgba.begin() + at, image->rgba.begin() + at + 4);
  };
  // The last palette colour appears here, but its own alpha of 128 does not: the alpha comes from
  // the gradient.
  EXPECT_EQ(pixel(2, 2), (ByteVec{kC3.r, kC3.g, kC3.b, 255}));  // the centre: f = 1
  for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}}) {
    // At the corners f is 0, which selects the first palette colour with alpha 0. The (1, 2) alpha
    // below is 0.36 x 255 = 91.8 cut down to 91.
    EXPECT_EQ(pixel(x, y), (ByteVec{kC0.r, kC0.g, kC0.b, 0}));
  }
  // (1, 2): u = -0.4, f = 0.36, index floor(3 x 0.36) = 1, alpha 91.
  EXPECT_EQ(pixel(1, 2), (ByteVec{kC1.r, kC1.g, kC1.b, 91}));

  // Fewer than two colours: the decoded pixels stay.
  auto dull_image = info(dull, false);
  ASSERT_TRUE(dull_image);
  EXPECT_EQ(dull_image->rgba, concat({rgba_of(kC2), rgba_of(kC2)}));
  // The texture is still flagged translucent although both of its pixels have alpha 255.
  EXPECT_TRUE(dull_image->translucent);
  // A fire with a painted pixel is an ordinary opaque texture.
  auto lit_image = info(lit, false);
  ASSERT_TRUE(lit_image);
  EXPECT_EQ(lit_image->rgba, concat({rgba_of(kC0), rgba_of(kC1)}));
  EXPECT_FALSE(lit_image->translucent);
}

TEST_F(TextureImagesTest, UndecodableTexturesGiveNone) {
  const ObjRef bad_format = texture({.name = "Fmt12", .format = 12, .pixels = {0, 0}});
  const ObjRef no_palette = texture({.name = "NoPal", .format = kFormatP8, .pixels = {0, 0}});
  // Two Rgba8 texels need 8 bytes and this texture has 3.
  const ObjRef short_data = texture({.name = "Short", .format = kFormatRgba8, .pixels = {1, 2, 3}});
  // The native data is a single zero byte, which reads as a mip count of zero.
  const ObjRef no_mips = texture({.name = "NoMips", .format = kFormatRgba8, .native_bytes = ByteVec{0}});
  const ObjRef shader = tex.add_material("Shader", "S", {});
  finish();
  // The last two refs are objects that are not textures, a shader and a palette. Both entry points
  // must return an empty result for them too.
  for (ObjRef ref : {bad_format, no_palette, short_data, no_mips, shader, palette}) {
    EXPECT_FALSE(info(ref, false)) << "ref " << ref;
    EXPECT_FALSE(texture_channel_image(*loader, pkg, index_of(ref))) << "ref " << ref;
  }
}

TEST_F(TextureImagesTest, AnAlphaRequestReplacesTheCachedOpaqueImage) {
  const ObjRef plain = texture({.name = "Plain", .format = kFormatRgba8, .pixels = kRgbaTexels});
  const ObjRef broken = texture({.name = "Broken", .format = 12});
  finish();
  const std::size_t index = index_of(plain);

  // The first request decodes in opaque mode and stores the image; the comparison of pointers
  // below shows that the second request returns the same object.
  const SharedTexture opaque = texture_rgba(*loader, pkg, index);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->rgba[3], 255);
  EXPECT_EQ(texture_rgba(*loader, pkg, index).get(), opaque.get());

  const SharedTexture alpha = texture_rgba_alpha(*loader, pkg, index);
  ASSERT_NE(alpha, nullptr);
  EXPECT_NE(alpha.get(), opaque.get());
  EXPECT_EQ(alpha->rgba, kRgbaDecoded);
  // The same texture in alpha mode comes out of texture_info with masked false, as
  // PostProcessingCases shows, so this flag is set by the getter. The second cache below leaves it
  // false.
  EXPECT_TRUE(alpha->masked);
  EXPECT_FALSE(alpha->translucent);
  // Now both getters answer with the alpha-mode image.
  EXPECT_EQ(texture_rgba_alpha(*loader, pkg, index).get(), alpha.get());
  // Once an alpha request has been made, the plain getter no longer returns opaque pixels for this
  // texture, so the order of requests decides what its callers see.
  EXPECT_EQ(texture_rgba(*loader, pkg, index).get(), alpha.get());

  // The second cache keeps its own image, with the flags as decoded.
  const SharedTexture second = texture_rgba_second_cache(*loader, pkg, index);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second.get(), alpha.get());
  EXPECT_EQ(second->rgba, kRgbaDecoded);
  EXPECT_FALSE(second->masked);
  EXPECT_EQ(texture_rgba_second_cache(*loader, pkg, index).get(), second.get());

  // Failures are stored too.
  EXPECT_EQ(texture_rgba(*loader, pkg, index_of(broken)), nullptr);
  // Looks up the entry itself: a stored null means a remembered failure, while an empty optional
  // would mean that nothing was stored. The upper-case name still finds the entry of package
  // "Tex", because the key is lower-cased.
  const auto stored = loader->texture_cache.find(lowercase_key("TEX", index_of(broken)));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, nullptr);
  EXPECT_EQ(texture_rgba_alpha(*loader, pkg, index_of(broken)), nullptr);
  EXPECT_EQ(texture_rgba_second_cache(*loader, pkg, index_of(broken)), nullptr);
  // Two entries in each cache, one for plain and one for broken. Replacing an image or asking
  // again for a failed one adds none.
  EXPECT_EQ(loader->texture_cache.size(), 2u);
  EXPECT_EQ(loader->alpha_texture_cache.size(), 2u);
}

TEST_F(TextureImagesTest, ChannelImages) {
  const ObjRef rgba = texture({.name = "Rgba", .format = kFormatRgba8, .pixels = kRgbaTexels});
  const ObjRef grey = texture({.name = "Grey", .format = kFormatL8, .pixels = {7, 200}});
  const ObjRef fire = texture({.name = "Fire", .class_name = "FireTexture", .format = kFormatL8,
                               .pixels = {7, 200}});
  const ObjRef p8 = texture({.name = "P8", .format = kFormatP8, .pixels = {1, 2}, .palette = palette});
  finish();

  auto alpha = texture_channel_image(*loader, pkg, index_of(rgba));
  ASSERT_TRUE(alpha);
  // The alpha of each texel, 10 and 20, is copied into all four output channels; the colours are
  // dropped.
  EXPECT_EQ(alpha->rgba, (ByteVec{10, 10, 10, 10, 20, 20, 20, 20}));
  EXPECT_FALSE(alpha->masked || alpha->translucent);
  auto red = texture_channel_image(*loader, pkg, index_of(grey));
  ASSERT_TRUE(red);
  // An L8 texture has one stored byte per texel, and that byte fills the four channels.
  EXPECT_EQ(red->rgba, (ByteVec{7, 7, 7, 7, 200, 200, 200, 200}));
  EXPECT_FALSE(texture_channel_image(*loader, pkg, index_of(fire)));  // procedural
  EXPECT_FALSE(texture_channel_image(*loader, pkg, index_of(p8)));    // needs a palette
}

}  // namespace
}  // namespace qv7::assets
