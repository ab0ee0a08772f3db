#pragma once
// The glyph table of a script font object: from a TrueType font made at run
// time, from the TrueType substitute that languages the game's bitmap
// fonts cannot show get, or from the font's own package data. Every answer,
// absent ones included, is kept per object in World::font_glyphs, so after
// the first call a font costs one map lookup.

#include <memory>

#include "script/ids.h"
#include "world/fonts/font_glyphs.h"

namespace qv7::assets {
struct Font;
}

namespace qv7::script {
class Vm;
}

namespace qv7::world {

using SharedFontGlyphs = std::shared_ptr<const FontGlyphs>;

// Null when the object cannot be used as a font. Needs an attached World.
SharedFontGlyphs resolve_script_font(script::Vm& vm, script::ObjId font);

// A table from a TrueType font's data: its one page the atlas.
std::shared_ptr<FontGlyphs> glyphs_from_native_font(const NativeFont& native);

}  // namespace qv7::world
