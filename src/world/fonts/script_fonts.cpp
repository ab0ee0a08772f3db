/*
 * Turns a font object into its glyph table and keeps the answer in the World under the object's
 * id. resolve_script_font looks in that cache first, then among the fonts made at run time, and
 * last in the object's package data, where some languages get a TrueType table in place of the
 * bitmap one. The substitute path calls back into resolve_script_font with the id of the loaded
 * font, so one table ends up shared by both ids. The table builders copy the raw lists first and
 * derive the remap and the line height from them afterwards.
 */
#include "world/fonts/script_fonts.h"

#include <algorithm>

#include "assets/font.h"
#include "core/localize.h"
#include "core/numeric.h"
#include "script/vm.h"
#include "world/fonts/truetype_fonts.h"
#include "world/lib/export_object.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

// The substitute's size for a game font: its tallest glyph (this height
// when it has none) scaled down, and never below the smallest legible size.
constexpr std::int32_t kNoGlyphsHeight = 16;
constexpr float kSubstituteScale = 0.8f;
constexpr std::int32_t kMinSubstitutePixels = 8;

// The cache and the caller share the one table; an entry already stored for the font is replaced.
SharedFontGlyphs remember_glyphs(script::Vm& vm, script::ObjId font, SharedFontGlyphs glyphs) {
  world_of(vm).font_glyphs.insert_or_assign(font, glyphs);
  return glyphs;
}

// Stored cells are unsigned but glyph fields are signed, so 0xFFFFFFFF comes out as -1.
std::int32_t cell_value(std::uint32_t stored) { return static_cast<std::int32_t>(stored); }

// The search starts from the first cell rather than from 0, so heights that are all negative give
// a negative result; the lower bound in substitute_font then takes over.
std::int32_t tallest_cell(const assets::Font& data) {
  if (data.characters.empty()) return kNoGlyphsHeight;
  std::int32_t tallest = cell_value(data.characters.front().cell[3]);
  for (const assets::FontCharacter& c : data.characters) tallest = std::max(tallest, cell_value(c.cell[3]));
  return tallest;
}

// The game font's TrueType stand-in for languages its bitmaps cannot show;
// null when none loads (or the load gives the font itself back).
SharedFontGlyphs substitute_font(script::Vm& vm, script::ObjId font, const assets::Font& data) {
  const std::int32_t height = tallest_cell(data);
  // A tallest cell of 20 asks for 16 pixels. One of 9 gives 7.2, rounds to 7 and is raised to 8.
  const std::int32_t pixels = std::max(
      kMinSubstitutePixels,
      core::float_round_to_int_saturating(static_cast<float>(height) * kSubstituteScale));
  core::GameConfig& config = world_of(vm).config;
  // resolve_font_size asks for the same two keys for its big size, but in the opposite order.
  std::optional<std::string> face = core::localize(config, "QNFFont", "all", "Font1Name");
  if (!face) face = core::localize(config, "QNFFont", "all", "BigFontName");
  const FontLoad load = load_font(vm, face.value_or("Arial"), static_cast<std::uint32_t>(pixels));
  // The caller is still resolving this font and has nothing cached for it yet, so a load that
  // answers with the same id is refused instead of being resolved again from within.
  if (!load.found || load.font == font) return nullptr;
  // load_font has put the new font in native_fonts, so this nested call ends in the run-time
  // branch and does not ask for another substitute.
  return resolve_script_font(vm, load.font);
}

SharedFontGlyphs glyphs_from_package_font(script::Vm& vm, const ExportNative& source,
                                          const assets::Font& data) {
  auto glyphs = std::make_shared<FontGlyphs>();
  glyphs->glyphs.reserve(data.characters.size());
  for (const assets::FontCharacter& c : data.characters) {
    glyphs->glyphs.push_back(FontGlyph{cell_value(c.cell[0]), cell_value(c.cell[1]),
                                       cell_value(c.cell[2]), cell_value(c.cell[3]), c.page});
  }
  glyphs->page_refs = data.pages;
  glyphs->remap_pairs.reserve(data.remap.size());
  for (const assets::FontRemap& pair : data.remap) glyphs->remap_pairs.push_back({pair.from, pair.to});
  glyphs->spacing = static_cast<std::int32_t>(data.lead_value);
  glyphs->remap_all = static_cast<std::int32_t>(data.tail_value);
  glyphs->pages.reserve(data.pages.size());
  for (const std::int32_t ref : data.pages) glyphs->pages.push_back(vm.db.object_for_ref(source.package, ref));
  // Both values are computed from the lists filled above, so they have to come after those loops.
  glyphs->remap = build_font_remap(glyphs->remap_pairs);
  glyphs->line_height = glyphs_line_height(glyphs->glyphs);
  return glyphs;
}

}  // namespace

// A code listed twice keeps its last pair. font_charset does list 0xAB and 0xBB twice, so both map
// to their later cells.
FontRemap build_font_remap(std::span<const FontRemapPair> pairs) {
  FontRemap remap;
  remap.reserve(pairs.size());
  for (const FontRemapPair& pair : pairs) remap.insert_or_assign(pair.code, pair.glyph);
  return remap;
}

// A table without glyphs has height 0 here, while tallest_cell answers 16 so that a pixel size can
// still be worked out.
float glyphs_line_height(std::span<const FontGlyph> glyphs) {
  if (glyphs.empty()) return 0.0f;
  std::int32_t tallest = glyphs.front().vsize;
  for (const FontGlyph& glyph : glyphs) tallest = std::max(tallest, glyph.vsize);
  return static_cast<float>(tallest);
}

std::shared_ptr<FontGlyphs> glyphs_from_native_font(const NativeFont& native) {
  auto glyphs = std::make_shared<FontGlyphs>();
  glyphs->glyphs = native.glyphs;
  glyphs->remap_pairs = native.remap_pairs;
  // Every code point of a TrueType font goes through its remap table; it
  // has no page references and no extra spacing.
  glyphs->remap_all = 1;
  // build_font_atlas puts each glyph on page 0, which is the one entry of this list.
  glyphs->pages = {native.texture};
  glyphs->remap = build_font_remap(glyphs->remap_pairs);
  glyphs->line_height = glyphs_line_height(glyphs->glyphs);
  return glyphs;
}

SharedFontGlyphs resolve_script_font(script::Vm& vm, script::ObjId font) {
  {
    World& world = world_of(vm);
    // A stored null is a hit too and is returned as it is.
    if (const auto cached = world.font_glyphs.find(font); cached != world.font_glyphs.end()) {
      return cached->second;
    }
    if (const auto native = world.native_fonts.find(font); native != world.native_fonts.end()) {
      return remember_glyphs(vm, font, glyphs_from_native_font(*native->second));
    }
  }
  // Read once: both the substitute's size and the font's own table come
  // from the package data.
  std::optional<ExportNative> source = read_object_export(vm, font);
  // Null both when no export could be read and when its data is not a font.
  const assets::Font* data = source ? assets::native_as<assets::Font>(source->data) : nullptr;
  if (data != nullptr && language_is_rus(vm)) {
    // The substitute is stored under the original id, so later calls skip the language test. When
    // none loads, control falls through to the bitmap table.
    if (SharedFontGlyphs substitute = substitute_font(vm, font, *data)) {
      return remember_glyphs(vm, font, std::move(substitute));
    }
  }
  if (data == nullptr) return remember_glyphs(vm, font, nullptr);
  return remember_glyphs(vm, font, glyphs_from_package_font(vm, *source, *data));
}

}  // namespace qv7::world
