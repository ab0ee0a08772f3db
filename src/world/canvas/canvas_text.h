#pragma once
// Text drawn glyph by glyph with script fonts: every visible character
// becomes one tile showing its cell of a font page texture. Canvas text
// takes its font, colour, style and scale from a Canvas object; GUI text
// is given its font and colour and is never scaled.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "world/fonts/font_glyphs.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// A width and a line height in pixels.
struct TextExtent {
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const TextExtent&) const = default;
};

// The drawable glyph of a code point: code points up to 255 index the
// glyphs directly unless the font remaps all; others go through the remap
// (every code above 0xFFFF shares the key 0xFFFF), and Cyrillic letters the
// remap lacks fall back to their Windows-1251 positions. None when no
// glyph of positive width draws it.
std::optional<std::uint32_t> resolve_glyph(const FontGlyphs& font, char32_t cp);

// Text on a canvas wider than 1280 pixels is drawn ClipX / 1024 times larger.
float canvas_text_scale(float clip_x);

// Draws the text with the canvas's font at (x, y), one tile a glyph; with
// `clip`, stops before the first glyph that would end right of clip_right.
// Answers the width drawn and the scaled line height; (0, 0) when the
// canvas has no usable font. QV7_TRACE_TEXT writes one line per call to
// the error stream.
TextExtent draw_text_glyphs(script::Vm& vm, script::ObjId canvas, std::string_view text, float x,
                            float y, bool clip, float clip_right);
// What draw_text_glyphs would answer without clipping; draws nothing.
TextExtent text_size(script::Vm& vm, script::ObjId canvas, std::string_view text);

// Draws the text with the font in the colour (style 5, unscaled) until the
// next glyph would end more than half a pixel right of `right`.
void gui_draw_text(script::Vm& vm, std::optional<script::ObjId> font, std::string_view text, float x,
                   float y, float right, std::uint32_t color);
// The unscaled width (the glyphs' advances) and line height.
TextExtent gui_text_size(script::Vm& vm, std::optional<script::ObjId> font, std::string_view text);
// The text broken at spaces into lines no wider than max_width (a word
// wider than that stands alone); the whole text as one line when the font
// is not usable.
std::vector<std::string> wrap_gui_text(script::Vm& vm, std::optional<script::ObjId> font,
                                       std::string_view text, float max_width);

// The word wrap both kinds of text share, measuring with the font's
// advances times `scale`.
std::vector<std::string> wrap_text_lines(const FontGlyphs& font, std::string_view text,
                                         float max_width, float scale);

}  // namespace qv7::world
