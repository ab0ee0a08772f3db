/*
 * Finds a TrueType file for a face, rasterises a fixed set of code points into one atlas and
 * registers a Font and a Texture object for it. load_font_with runs the whole path: cached answer,
 * file search, parsing, extra Georgian faces, layout, then the two objects. build_font_atlas works
 * on faces alone and touches no World state, while the loader shares font_loads, native_fonts and
 * runtime_textures with the rest of the World. resolve_font_size sits in front and turns a GUI
 * font name and a reference height into a face and a pixel size.
 */
#include "world/fonts/truetype_fonts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "assets/loader.h"
#include "core/env.h"
#include "core/file_io.h"
#include "core/localize.h"
#include "core/number_parse.h"
#include "core/numeric.h"
#include "core/text.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

constexpr std::string_view kFontSwitch = "QV7_FONT";
constexpr std::string_view kWindowsSwitch = "WINDIR";
constexpr std::string_view kDefaultWindowsFolder = "C:\\Windows";
constexpr std::string_view kGeorgian = "geo";
// A TrueType file locates its tables by 32-bit offsets and lengths, so no
// font can be larger.
constexpr std::uint64_t kMaxFontFileBytes = 0xFFFFFFFF;

// The system font folder: "{}\Fonts" over WINDIR, or over C:\Windows when
// WINDIR is unset (on other systems the name is merely one that does not
// exist, and its files cannot be read).
std::string windows_folder() {
  return core::env_text(kWindowsSwitch).value_or(std::string(kDefaultWindowsFolder));
}

constexpr std::array<std::string_view, 2> kOtherFontFolders = {"/system/fonts",
                                                               "/usr/share/fonts/truetype/dejavu"};
// These names are added whatever the face, so a face without a file name of its own here still
// gets a font; their order decides which one.
constexpr std::array<std::string_view, 3> kAlwaysTriedFontNames = {"tahoma.ttf", "arial.ttf",
                                                                   "segoeui.ttf"};
constexpr std::array<std::string_view, 3> kFallbackFontFiles = {
    "/system/fonts/Roboto-Regular.ttf", "/system/fonts/DroidSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// Cells of the atlas are one pixel apart, in rows one pixel apart.
constexpr std::int64_t kCellGap = 1;
constexpr std::uint8_t kInk = 255;
constexpr std::size_t kRgbaBytes = 4;
constexpr std::uint32_t kRemapCodeMask = 0xFFFF;

// The comparison includes the face, because the same glyph index in two faces means two different
// shapes. The face is borrowed and has to outlive the layout.
struct PlacedGlyph {
  FontFace* face = nullptr;
  std::uint32_t glyph = 0;
  bool operator==(const PlacedGlyph&) const = default;
};

// 600 gives 1024, 1024 stays as it is, and anything up to 1 gives 1.
std::int64_t next_power_of_two(std::int64_t value) {
  std::int64_t power = 1;
  while (power < value) power *= 2;
  return power;
}

// Copies a glyph's coverage into its cell's place: bitmap row k, column j
// lands at atlas row top + k, column left + j, and ink outside the atlas is
// dropped (ink outside the cell is kept: it falls in the gap or on a
// neighbour).
void blit_glyph(assets::TextureRgba& atlas, const GlyphBitmap& bitmap, std::int64_t left,
                std::int64_t top) {
  // Everything is signed 64-bit because left and top may be negative when a glyph hangs over the
  // edge of its cell.
  const auto width = static_cast<std::int64_t>(atlas.width);
  const auto height = static_cast<std::int64_t>(atlas.height);
  const auto columns = static_cast<std::int64_t>(bitmap.width);
  const auto rows = static_cast<std::int64_t>(bitmap.height);
  // The loops below read columns * rows bytes, so a bitmap with less coverage than its stated size
  // is not drawn at all.
  if (bitmap.coverage.size() < static_cast<std::size_t>(columns * rows)) return;
  // The part of the bitmap that lies on the atlas.
  const std::int64_t first_row = std::max<std::int64_t>(0, -top);
  // With top = -2 and 10 rows, rows 2 to 9 are copied and row 2 lands on atlas row 0. A bitmap
  // wholly below the atlas gets an end below its start, and the loop does not run.
  const std::int64_t end_row = std::min(rows, height - top);
  const std::int64_t first_column = std::max<std::int64_t>(0, -left);
  const std::int64_t end_column = std::min(columns, width - left);
  for (std::int64_t k = first_row; k < end_row; ++k) {
    const std::uint8_t* from = bitmap.coverage.data() + (k * columns + first_column);
    std::uint8_t* to = atlas.rgba.data() +
                       ((top + k) * width + left + first_column) * static_cast<std::int64_t>(kRgbaBytes);
    for (std::int64_t j = 0; j < end_column - first_column; ++j, to += kRgbaBytes) {
      // The colour is plain white and the coverage goes into alpha alone. Since alpha is
      // overwritten and not blended, ink that reaches over a neighbour's cell replaces what was
      // there.
      to[0] = kInk;
      to[1] = kInk;
      to[2] = kInk;
      to[3] = from[j];
    }
  }
}

// The bytes of the World's TrueType atlases.
std::uint64_t atlas_bytes(const World& world) {
  std::uint64_t bytes = 0;
  // The total is summed afresh on each call, so there is no running count to keep in step; an
  // entry with a null image adds nothing.
  for (const auto& [texture, image] : world.runtime_textures) bytes += image ? image->rgba.size() : 0;
  return bytes;
}

// Callers give up their key with std::move, so this has to be their last use of it.
FontLoad remember_load(script::Vm& vm, FontLoadKey key, FontLoad load) {
  world_of(vm).font_loads.insert_or_assign(std::move(key), load);
  return load;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path) {
  auto bytes = core::read_file_bytes(path, kMaxFontFileBytes);
  if (!bytes.ok()) return std::nullopt;
  return std::move(*bytes);
}

FontSystem default_font_system() { return FontSystem{&system_font_rasteriser(), read_font_file}; }

std::vector<std::filesystem::path> font_search_paths(std::string_view face) {
  std::vector<std::filesystem::path> paths;
  // This file goes first whatever face was asked for, so while it can be read it stands in for all
  // of them.
  if (std::optional<std::string> chosen = core::env_text(kFontSwitch)) paths.emplace_back(*chosen);
  const std::string lower = core::ascii_lower(face);
  std::vector<std::string_view> names;
  if (lower.find("ms sans serif") != std::string::npos || lower.find("microsoft sans") != std::string::npos) {
    names.push_back("micross.ttf");
  }
  // For "Arial" the names become arial.ttf, tahoma.ttf, arial.ttf, segoeui.ttf. The extra entry
  // puts arial.ttf ahead of tahoma.ttf; its repeat is reached after the same path has already
  // failed.
  if (lower.find("arial") != std::string::npos) names.push_back("arial.ttf");
  for (std::string_view always : kAlwaysTriedFontNames) names.push_back(always);
  std::vector<std::filesystem::path> folders = {fmt::format("{}\\Fonts", windows_folder())};
  folders.insert(folders.end(), kOtherFontFolders.begin(), kOtherFontFolders.end());
  // An earlier folder beats a better name: for "Arial", tahoma.ttf in the Windows folder is tried
  // before arial.ttf in /system/fonts.
  for (const std::filesystem::path& folder : folders) {
    for (std::string_view name : names) paths.push_back(folder / name);
  }
  paths.insert(paths.end(), kFallbackFontFiles.begin(), kFallbackFontFiles.end());
  return paths;
}

// These are not alternatives to each other: load_font_with reads the whole list and keeps each
// face that parses. The order decides which face supplies a code point that several of them hold.
std::vector<std::filesystem::path> georgian_font_paths() {
  return {"/system/fonts/NotoSansGeorgian-VF.ttf", "/system/fonts/NotoSansGeorgian-Regular.ttf",
          "/system/fonts/NotoSansGeorgian-Regular.otf",
          fmt::format("{}\\Fonts\\sylfaen.ttf", windows_folder()),
          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
}

// A code point's position in this list becomes its glyph index in the atlas, so the order matters
// as well as the content. The parts add up to 95 + 224 + 96 + 2 + 13 = 430, and Georgian adds 48.
std::vector<char32_t> font_charset(std::string_view language) {
  std::vector<char32_t> set;
  auto range = [&set](char32_t first, char32_t last) {
    for (char32_t cp = first; cp <= last; ++cp) set.push_back(cp);
  };
  range(0x20, 0x7E);
  range(0xA0, 0x17F);
  range(0x400, 0x45F);
  range(0x490, 0x491);
  // The typographic marks; the guillemets come again here, after their
  // place in Latin-1.
  set.insert(set.end(), {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E, 0x2026, 0xAB,
                         0xBB, 0x2116, 0x2022, 0x2122});
  if (language == kGeorgian) range(0x10D0, 0x10FF);
  return set;
}

std::optional<FontAtlas> build_font_atlas(FontFace& main, std::span<FontFace* const> fallbacks,
                                          std::span<const char32_t> charset,
                                          std::uint32_t pixel_size) {
  const std::optional<FontLineMetrics> metrics = main.line_metrics();
  if (!metrics) return std::nullopt;
  const float scale = static_cast<float>(pixel_size) / main.units_per_em();
  // Descent is negative below the baseline, so subtracting it adds to the height. With ascent
  // 1900, descent -500 and 2048 units per em at 16 pixels, the scale is 1/128: the height 18.75 is
  // rounded up to 19, and the baseline 14.84 is rounded to 15.
  const std::int32_t line_height = std::max(
      1, core::float_to_int_saturating(std::ceil(metrics->ascent * scale - metrics->descent * scale)));
  const std::int32_t baseline = core::float_round_to_int_saturating(metrics->ascent * scale);

  // Measure and place every cell first, so the atlas is allocated once, at
  // its final height.
  FontAtlas atlas;
  std::vector<PlacedGlyph> placed;
  placed.reserve(charset.size());
  atlas.glyphs.reserve(charset.size());
  atlas.remap_pairs.reserve(charset.size());
  std::int64_t x = 0;
  std::int64_t y = 0;
  const std::int64_t row_step = std::int64_t{line_height} + kCellGap;
  // Code points a face lacks share its glyph 0, and they come in runs: a
  // glyph asked for again in a row is measured (and below, rasterised) once.
  std::optional<PlacedGlyph> measured;
  float advance = 0.0f;
  for (std::size_t i = 0; i < charset.size(); ++i) {
    const char32_t cp = charset[i];
    PlacedGlyph choice{&main, main.glyph_index(cp)};
    if (choice.glyph == 0) {
      // Glyph 0 means the face lacks the code point. When no fallback holds it either, the choice
      // stays on the main face's glyph 0, so each code point still gets a cell and cell indexes
      // keep in step with the charset.
      for (FontFace* fallback : fallbacks) {
        if (const std::uint32_t glyph = fallback->glyph_index(cp); glyph != 0) {
          choice = {fallback, glyph};
          break;
        }
      }
    }
    // The optional starts empty and so differs from the first choice, which makes sure the first
    // glyph is measured.
    if (measured != choice) {
      advance = choice.face->advance(choice.glyph, pixel_size);
      measured = choice;
    }
    // A cell wider than the atlas could not be drawn from it.
    const std::int32_t width = std::clamp(core::float_round_to_int_saturating(advance), 1,
                                          static_cast<std::int32_t>(kFontAtlasWidth));
    // The gap after a cell may fall off the right edge, but the cell may not: at x = 1000 a width
    // of 24 still fits and 25 starts a new row. The clamp above lets even the widest cell fit at x
    // = 0.
    if (x + width >= std::int64_t{kFontAtlasWidth} + 1) {
      x = 0;
      y += row_step;
    }
    // The row's full step is tested before the cell is stored. The limit is itself a power of two,
    // so rounding the final height up cannot pass it.
    if (y + row_step > kMaxFontAtlasHeight) return std::nullopt;
    atlas.glyphs.push_back(FontGlyph{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                     width, line_height, 0});
    // Remap codes are 16 bits wide. The code points of font_charset all lie below 0x10000, so the
    // mask changes none of them.
    atlas.remap_pairs.push_back(FontRemapPair{static_cast<std::uint16_t>(cp & kRemapCodeMask),
                                              static_cast<std::uint16_t>(i)});
    placed.push_back(choice);
    x += width + kCellGap;
  }

  // y is the top of the last row, so one step more gives the used height: with a step of 20 and y
  // = 80 that is 100, and the atlas becomes 128 high.
  const std::int64_t height = next_power_of_two(y + row_step);
  auto image = std::make_shared<assets::TextureRgba>();
  image->width = kFontAtlasWidth;
  image->height = static_cast<std::uint32_t>(height);
  // Filled with zeros, so texels that no glyph reaches stay fully transparent.
  image->rgba.assign(std::size_t{kFontAtlasWidth} * static_cast<std::size_t>(height) * kRgbaBytes, 0);
  std::optional<PlacedGlyph> rasterised;
  GlyphBitmap bitmap;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // Repeats in a row reuse the bitmap and are still drawn, each into its own cell.
    if (rasterised != placed[i]) {
      bitmap = placed[i].face->rasterise(placed[i].glyph, pixel_size);
      rasterised = placed[i];
    }
    const FontGlyph& cell = atlas.glyphs[i];
    // ymin is the bitmap's lower edge measured upwards from the baseline. For a cell at v = 0 with
    // baseline 15, a bitmap 12 high with ymin -3 gets top 15 - 12 + 3 = 6 and covers rows 6 to 17,
    // the last three below the baseline.
    const std::int64_t top = std::int64_t{cell.v} + baseline - std::int64_t{bitmap.height} - bitmap.ymin;
    blit_glyph(*image, bitmap, std::int64_t{cell.u} + bitmap.xmin, top);
  }
  atlas.image = std::move(image);
  return atlas;
}

FontLoad load_font(script::Vm& vm, std::string_view face, std::uint32_t pixel_size) {
  return load_font_with(vm, face, pixel_size, default_font_system());
}

FontLoad load_font_with(script::Vm& vm, std::string_view face, std::uint32_t pixel_size,
                        const FontSystem& system) {
  const FontLoad failed{};
  if (face.size() > kMaxFontFaceBytes) return failed;
  // The key uses the clamped size and the lower-cased face, so "Arial" at 2 pixels and "arial" at
  // 6 share one entry.
  const std::uint32_t px = std::clamp(pixel_size, kMinFontPixels, kMaxFontPixels);
  FontLoadKey key{core::ascii_lower(face), px};
  {
    World& world = world_of(vm);
    if (const auto found = world.font_loads.find(key); found != world.font_loads.end()) {
      return found->second;
    }
    // The lookup comes first, so answers already kept are still given once the limit is reached.
    // This failure is not stored, which keeps the map from growing further.
    if (world.font_loads.size() >= kMaxFontLoads) return failed;
  }

  // The first file that can be read decides; one that does not parse fails
  // the load.
  std::optional<std::vector<std::uint8_t>> bytes;
  for (const std::filesystem::path& path : font_search_paths(face)) {
    bytes = system.read_file(path);
    if (bytes) break;
  }
  if (!bytes || system.rasteriser == nullptr) return remember_load(vm, std::move(key), failed);
  std::unique_ptr<FontFace> main = system.rasteriser->parse(std::move(*bytes));
  if (!main) return remember_load(vm, std::move(key), failed);

  const std::string language = world_of(vm).config.language;
  std::vector<std::unique_ptr<FontFace>> extra_faces;
  if (language == kGeorgian) {
    for (const std::filesystem::path& path : georgian_font_paths()) {
      std::optional<std::vector<std::uint8_t>> extra = system.read_file(path);
      // Unlike the main face, an extra face that cannot be read or parsed is passed over without
      // failing the load.
      if (!extra) continue;
      if (std::unique_ptr<FontFace> parsed = system.rasteriser->parse(std::move(*extra))) {
        extra_faces.push_back(std::move(parsed));
      }
    }
  }
  std::vector<FontFace*> fallbacks;
  // These are bare pointers into extra_faces, which therefore has to live until the atlas is
  // built.
  for (const auto& extra : extra_faces) fallbacks.push_back(extra.get());

  const std::vector<char32_t> charset = font_charset(language);
  std::optional<FontAtlas> atlas = build_font_atlas(*main, fallbacks, charset, px);
  // The atlas's size is known once it is built, so the World's total is checked here. An atlas of
  // full height takes 1024 * 8192 * 4 bytes, or 32 MiB, so eight of them use up the whole
  // allowance.
  if (!atlas || atlas_bytes(world_of(vm)) + atlas->image->rgba.size() > kMaxFontAtlasBytes) {
    return remember_load(vm, std::move(key), failed);
  }

  // Both classes are looked up before either object is made, so a missing one leaves no font
  // without its texture.
  const std::optional<script::EntryIndex> font_class = vm.db.resolve_class("Font");
  const std::optional<script::EntryIndex> texture_class = vm.db.find_class_by_name("Texture");
  if (!font_class || !texture_class) return remember_load(vm, std::move(key), failed);
  // The two objects share one name. It holds the face as the first request spelled it, and the
  // clamped size.
  const script::Name name = vm.db.intern_name(fmt::format("NativeFont_{}_{}", face, px));
  const script::ObjId font = script::new_object(vm.db, *font_class, name);
  const script::ObjId texture = script::new_object(vm.db, *texture_class, name);

  World& world = world_of(vm);
  // The image and the glyphs are registered before the answer is remembered, so a font found in
  // font_loads already has its data in both maps.
  world.runtime_textures.insert_or_assign(texture, std::move(atlas->image));
  auto native = std::make_shared<NativeFont>();
  native->glyphs = std::move(atlas->glyphs);
  native->remap_pairs = std::move(atlas->remap_pairs);
  native->texture = texture;
  world.native_fonts.insert_or_assign(font, std::move(native));
  return remember_load(vm, std::move(key), FontLoad{true, font});
}

FontLoad resolve_font_size(script::Vm& vm, std::string_view name, float reference_height) {
  struct SizeClass {
    std::string_view contains;
    std::string_view size_class;
    std::string_view alternative;
  };
  // "tiny" takes Font3 and "small" Font4: the alternatives cross at the
  // small end.
  static constexpr std::array<SizeClass, 3> kSizeClasses = {
      SizeClass{"tiny", "Tiny", "Font3"}, SizeClass{"small", "Small", "Font4"},
      SizeClass{"med", "Med", "Font2"}};
  constexpr SizeClass kBig{"", "Big", "Font1"};
  constexpr std::string_view kPackage = "QNFFont";
  constexpr std::string_view kSection = "all";
  constexpr float kDefaultDesignSize = 16.0f;
  constexpr float kDesignHeight = 600.0f;

  const std::string lower = core::ascii_lower(name);
  // The first match in table order wins: a name with both "small" and "med" in it counts as small.
  // A name that matches none of the three is big.
  SizeClass chosen = kBig;
  for (const SizeClass& size_class : kSizeClasses) {
    if (lower.find(size_class.contains) != std::string::npos) {
      chosen = size_class;
      break;
    }
  }
  core::GameConfig& config = world_of(vm).config;
  auto localized = [&](std::string_view preferred, std::string_view other) {
    std::optional<std::string> text = core::localize(config, kPackage, kSection, preferred);
    if (!text) text = core::localize(config, kPackage, kSection, other);
    return text;
  };
  // A name containing "small" asks for SmallFontName first and Font4Name second; the size below
  // follows the same pattern with SmallFontSize and Font4Size.
  const std::string face =
      localized(fmt::format("{}FontName", chosen.size_class), fmt::format("{}Name", chosen.alternative))
          .value_or("Arial");
  float design_size = kDefaultDesignSize;
  if (const std::optional<std::string> size = localized(fmt::format("{}FontSize", chosen.size_class),
                                                        fmt::format("{}Size", chosen.alternative))) {
    // Text that is not a number gives the default of 16, just as a missing entry does.
    design_size = core::parse_f32(core::trim_white(*size)).value_or(kDefaultDesignSize);
  }
  // A design size of 16 stays 16 at a height of 600 and becomes 20.48, rounded to 20, at 768.
  // load_font then clamps the result to its own range.
  const std::uint32_t px = core::float_round_to_u32_saturating(reference_height * design_size / kDesignHeight);
  return load_font(vm, face, px);
}

// The test is wider than the name: "ger" or "pol" as the configured language answers true as well.
// The packages' language is a separate setting and counts only when it is "rus".
bool language_is_rus(script::Vm& vm) {
  static constexpr std::array<std::string_view, 14> kLanguages = {
      "rus", "cze", "pol", "tha", "jap", "kor", "sim", "tra", "ukr", "bel", "geo", "lav", "ger", "est"};
  const std::string& configured = world_of(vm).config.language;
  if (vm.db.packages().language == "rus") return true;
  return std::find(kLanguages.begin(), kLanguages.end(), configured) != kLanguages.end();
}

}  // namespace qv7::world
