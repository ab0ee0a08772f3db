#include "world/canvas/canvas_text.h"

#include <fmt/format.h>

#include <cstdio>

#include "core/debug_text.h"
#include "core/env.h"
#include "core/float_text.h"
#include "script/objects.h"
#include "script/script_text.h"
#include "script/vm.h"
#include "world/canvas/tile_list.h"
#include "world/fonts/script_fonts.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {
namespace {

constinit core::CachedSwitch trace_text_switch{"QV7_TRACE_TEXT"};
// Canvases wider than this draw text larger, by their width over kTextScaleBase.
constexpr float kTextScaleThreshold = 1280.0f;
constexpr float kTextScaleBase = 1024.0f;
// GUI text is drawn blended with the colour's alpha.
constexpr std::uint8_t kGuiTextStyle = 5;
// A GUI glyph may end this far right of the box.
constexpr float kGuiRightSlack = 0.5f;
constexpr char32_t kDirectGlyphLimit = 0xFF;
constexpr char32_t kRemapKeyLimit = 0xFFFF;
constexpr char32_t kWordBreak = U' ';

// Cyrillic letters at their single-byte Windows-1251 positions.
constexpr char32_t kCyrillicFirst = 0x410;
constexpr char32_t kCyrillicLast = 0x44F;
constexpr char32_t kCyrillicBase1251 = 0xC0;
constexpr char32_t kCyrillicIo = 0x401;
constexpr char32_t kCyrillicIo1251 = 0xA8;
constexpr char32_t kCyrillicSmallIo = 0x451;
constexpr char32_t kCyrillicSmallIo1251 = 0xB8;

std::optional<std::uint32_t> windows_1251_glyph(char32_t cp) {
  if (cp >= kCyrillicFirst && cp <= kCyrillicLast) return cp - kCyrillicFirst + kCyrillicBase1251;
  if (cp == kCyrillicIo) return kCyrillicIo1251;
  if (cp == kCyrillicSmallIo) return kCyrillicSmallIo1251;
  return std::nullopt;
}

// The advance of a drawable glyph, added as integers, then made a float.
float glyph_advance(const FontGlyphs& font, const FontGlyph& glyph) {
  return static_cast<float>(static_cast<std::int64_t>(glyph.usize) + font.spacing);
}

// Calls fn with each drawable glyph of the text in order, while it answers true.
template <class Fn>
void each_drawable_glyph(const FontGlyphs& font, std::string_view text, Fn&& fn) {
  for (const char32_t cp : script::text_chars(text)) {
    const std::optional<std::uint32_t> index = resolve_glyph(font, cp);
    if (index && !fn(font.glyphs[*index])) return;
  }
}

// The sum of the advances, in order, from `sum`.
float advance_sum(const FontGlyphs& font, std::string_view text, float sum = 0.0f) {
  each_drawable_glyph(font, text, [&](const FontGlyph& glyph) {
    sum += glyph_advance(font, glyph);
    return true;
  });
  return sum;
}

// The texture of a glyph's page; none past the font's pages.
std::optional<script::ObjId> page_texture(const FontGlyphs& font, const FontGlyph& glyph) {
  return glyph.page < font.pages.size() ? font.pages[glyph.page] : std::nullopt;
}

TileSource glyph_source(const FontGlyph& glyph) {
  return {static_cast<float>(glyph.u), static_cast<float>(glyph.v), static_cast<float>(glyph.usize),
          static_cast<float>(glyph.vsize)};
}

// Appends a tile a drawable glyph at the pen, from x along y, `scale` times
// the glyph's size, until the next glyph would end right of `stop`. Answers
// how far the pen moved. No script runs meanwhile: the World, the colour
// and the style hold for the whole text.
float lay_glyphs(World& world, const FontGlyphs& font, std::string_view text, float x, float y,
                 float scale, std::optional<float> stop, TileDrawState state) {
  float pen = x;
  each_drawable_glyph(font, text, [&](const FontGlyph& glyph) {
    const float width = scale * static_cast<float>(glyph.usize);
    if (stop && pen + width > *stop) return false;
    append_tile(world, page_texture(font, glyph), {pen, y, width, scale * static_cast<float>(glyph.vsize)},
                glyph_source(glyph), state);
    pen += scale * glyph_advance(font, glyph);
    return true;
  });
  return pen - x;
}

SharedFontGlyphs font_glyphs_of(script::Vm& vm, std::optional<script::ObjId> font) {
  const std::optional<script::ObjId> object = existing_object(vm, font);
  return object ? resolve_script_font(vm, *object) : nullptr;
}

void trace_text(script::Vm& vm, script::ObjId canvas, std::string_view text, float x, float y,
                std::optional<script::ObjId> font, bool usable) {
  const std::string font_name =
      font ? fmt::format("Some({})", core::quoted(script::object_name(vm.db, *font))) : "None";
  const std::string line = fmt::format(
      "text {} at {},{} font {} set {} usable {} clipx {} sizex {}\n", core::quoted(text),
      core::float_plain(x), core::float_plain(y), font_name, font.has_value(), usable,
      core::float_plain(script::arg_float(property_ref(vm, canvas, "ClipX"))),
      script::arg_int(property_ref(vm, canvas, "SizeX")));
  std::fputs(line.c_str(), stderr);
}

}  // namespace

std::optional<std::uint32_t> resolve_glyph(const FontGlyphs& font, char32_t cp) {
  std::optional<std::uint32_t> index;
  if (cp <= kDirectGlyphLimit && font.remap_all == 0) {
    index = cp;
  } else {
    if (!font.remap.empty()) {
      const auto key = static_cast<std::uint16_t>(std::min(cp, kRemapKeyLimit));
      if (const auto found = font.remap.find(key); found != font.remap.end()) index = found->second;
    }
    if (!index) index = windows_1251_glyph(cp);
  }
  if (!index || *index >= font.glyphs.size() || font.glyphs[*index].usize <= 0) return std::nullopt;
  return index;
}

float canvas_text_scale(float clip_x) {
  return clip_x > kTextScaleThreshold ? clip_x / kTextScaleBase : 1.0f;
}

TextExtent draw_text_glyphs(script::Vm& vm, script::ObjId canvas, std::string_view text, float x,
                            float y, bool clip, float clip_right) {
  const std::optional<script::ObjId> font = property_object(vm, canvas, "Font");
  const SharedFontGlyphs glyphs = font_glyphs_of(vm, font);
  if (trace_text_switch.present()) trace_text(vm, canvas, text, x, y, font, glyphs != nullptr);
  if (!glyphs) return {};
  const float scale = canvas_text_scale(script::arg_float(property_ref(vm, canvas, "ClipX")));
  const TileDrawState state = canvas_draw_state(vm, canvas);
  const float width = lay_glyphs(world_of(vm), *glyphs, text, x, y, scale,
                                 clip ? std::optional<float>(clip_right) : std::nullopt, state);
  return {width, scale * glyphs->line_height};
}

TextExtent text_size(script::Vm& vm, script::ObjId canvas, std::string_view text) {
  const float scale = canvas_text_scale(script::arg_float(property_ref(vm, canvas, "ClipX")));
  const SharedFontGlyphs glyphs = font_glyphs_of(vm, property_object(vm, canvas, "Font"));
  if (!glyphs) return {};
  return {scale * advance_sum(*glyphs, text), scale * glyphs->line_height};
}

void gui_draw_text(script::Vm& vm, std::optional<script::ObjId> font, std::string_view text, float x,
                   float y, float right, std::uint32_t color) {
  const SharedFontGlyphs glyphs = font_glyphs_of(vm, font);
  if (!glyphs) return;
  (void)lay_glyphs(world_of(vm), *glyphs, text, x, y, 1.0f, right + kGuiRightSlack, {color, kGuiTextStyle});
}

TextExtent gui_text_size(script::Vm& vm, std::optional<script::ObjId> font, std::string_view text) {
  const SharedFontGlyphs glyphs = font_glyphs_of(vm, font);
  if (!glyphs) return {};
  return {advance_sum(*glyphs, text), glyphs->line_height};
}

std::vector<std::string> wrap_gui_text(script::Vm& vm, std::optional<script::ObjId> font,
                                       std::string_view text, float max_width) {
  const SharedFontGlyphs glyphs = font_glyphs_of(vm, font);
  if (!glyphs) return {std::string(text)};
  return wrap_text_lines(*glyphs, text, max_width, 1.0f);
}

std::vector<std::string> wrap_text_lines(const FontGlyphs& font, std::string_view text,
                                         float max_width, float scale) {
  // Widths run along the line (advances add, summed in the order a fresh
  // measure would sum them): a candidate is the line, a space and the next
  // piece, and a piece that starts a line is measured alone.
  const std::optional<std::uint32_t> space = resolve_glyph(font, kWordBreak);
  const float space_advance = space ? glyph_advance(font, font.glyphs[*space]) : 0.0f;
  std::vector<std::string> lines;
  std::string line;
  float line_sum = 0.0f;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    if (line.empty()) {
      line.assign(piece);
      line_sum = advance_sum(font, piece);
    } else {
      const float candidate = advance_sum(font, piece, line_sum + space_advance);
      if (scale * candidate > max_width) {
        lines.push_back(std::move(line));
        line.assign(piece);
        line_sum = advance_sum(font, piece);
      } else {
        line.push_back(' ');
        line.append(piece);
        line_sum = candidate;
      }
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

}  // namespace qv7::world
