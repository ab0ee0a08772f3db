#pragma once
// The world kit grown with what the canvas, the fonts and the text code
// read: the classes Canvas, Font and Texture of Engine (all Object
// subclasses), the Canvas properties the natives use, and packages of
// bitmap fonts.
//
//   CanvasKit parts = canvas_kit_parts();
//   parts.kit.add_file("Textures/Glyphs.utx", font_package({"Page0"}, {{"Big", big}}));
//   KitWorld w = build_canvas_world(parts);
//   ObjId canvas = w.add_object("Canvas", "Canvas0");
//   ObjId big = kit_object(w, "Glyphs.Big");
//
// Canvas: OrgX, OrgY, CurX, CurY, CurYL, ClipX, ClipY (Float), SizeX, SizeY
// (Int), bCenter (Bool), Font (Object), DrawColor (Core's Color, declared
// B, G, R, A) and Style (Byte).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/font.h"
#include "support/world_kit/world_kit.h"

namespace qv7::testing {

// The classes and properties of the canvas kit added to another kit.
struct CanvasClasses {
  ObjRef canvas = 0;
  ObjRef font = 0;
  ObjRef texture = 0;
};
CanvasClasses add_canvas_classes(WorldKit& kit);

struct CanvasKit {
  WorldKit kit;
  CanvasClasses classes;
};
CanvasKit canvas_kit_parts();
KitWorld build_canvas_world(const CanvasKit& parts, core::GameConfig config = {});
KitWorld canvas_kit();

struct KitFont {
  std::string name;
  assets::Font data;  // page references count the package's textures from 1
};
// A texture package: the named Texture objects first (export references 1,
// 2, ... in order), then one Font export per font with its native data.
ByteVec font_package(std::span<const std::string> textures, std::span<const KitFont> fonts);

// A font of `count` glyphs on page 0, glyph i at (i * 8, 0) and `width` by
// `height` texels, with the spacing and remap given.
assets::Font grid_font(std::size_t count, std::uint32_t width, std::uint32_t height,
                       std::uint32_t spacing = 0, std::vector<assets::FontRemap> remap = {},
                       bool remap_all = false);

// The canvas kit with the package "KitFonts": the texture Page0 and the
// fonts Wide (128 glyphs 10 by 10 texels, no spacing) and Spaced (256
// glyphs 6 by 10, spacing 1; 'Z' on a page the font lacks, '~' 0 wide),
// both on Page0; glyph i's cell starts at texel i * 8.
KitWorld canvas_font_world(core::GameConfig config = {});
// The package "KitFonts" added to a kit.
void add_kit_fonts(WorldKit& kit);

// The object "Package.Name" names (world::load_class_by_path); stops the
// program when there is none.
script::ObjId kit_object(KitWorld& w, std::string_view path);

}  // namespace qv7::testing
