/*
 * Declares the script classes that canvas and text code read, and encodes bitmap fonts into a
 * package held in memory. The steps are split so that a caller can change the kit between
 * canvas_kit_parts and build_canvas_world, which is where files such as the font package have to
 * go in. The font package comes from a writer of its own and so names Texture and Font as imports,
 * not through the references kept in CanvasClasses.
 */
#include "support/world_kit/canvas_kit.h"

#include <fmt/format.h>

#include "core/fatal.h"
#include "support/demo_game.h"
#include "support/demo_game_tags.h"
#include "support/native_writer.h"
#include "world/lib/class_path.h"

namespace qv7::testing {

using T = PropertyType;

CanvasClasses add_canvas_classes(WorldKit& kit) {
  CanvasClasses added;
  // Font comes before Canvas's properties because its reference is the type of the Font property
  // below.
  added.font = kit.add_class({.name = "Font", .super = kit.object});
  added.texture = kit.add_class({.name = "Texture", .super = kit.object});
  added.canvas = kit.add_class({.name = "Canvas", .super = kit.object});
  for (const char* name : {"OrgX", "OrgY", "CurX", "CurY", "CurYL", "ClipX", "ClipY"}) {
    kit.add_property(added.canvas, kit_field(name, T::Float));
  }
  kit.add_property(added.canvas, kit_field("SizeX", T::Int));
  kit.add_property(added.canvas, kit_field("SizeY", T::Int));
  kit.add_property(added.canvas, kit_field("bCenter", T::Bool));
  kit.add_property(added.canvas, kit_field("Font", T::Object, added.font));
  kit.add_property(added.canvas, kit_field("DrawColor", T::Struct, kit.color));
  kit.add_property(added.canvas, kit_field("Style", T::Byte));
  return added;
}

CanvasKit canvas_kit_parts() {
  CanvasKit parts;
  parts.classes = add_canvas_classes(parts.kit);
  return parts;
}

KitWorld build_canvas_world(const CanvasKit& parts, core::GameConfig config) {
  return parts.kit.build(std::move(config));
}

KitWorld canvas_kit() { return build_canvas_world(canvas_kit_parts()); }

ByteVec font_package(std::span<const std::string> textures, std::span<const KitFont> fonts) {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  const ObjRef texture_class = w.import_class(kDemoEnginePackage, "Texture");
  const ObjRef font_class = w.import_class(kDemoEnginePackage, "Font");
  constexpr std::uint32_t kFlags = 0x00070004;
  for (const std::string& name : textures) w.add_object(texture_class, 0, name, {}, kFlags);
  for (const KitFont& font : fonts) {
    const ObjRef ref = w.add_object(font_class, 0, font.name, {}, kFlags);
    // The callback holds its own copy of the font data, so it does not depend on the caller's span
    // when the writer runs it.
    demo::append_native(w, ref, [data = font.data](ByteWriter& out, std::uint64_t) {
      write_font(out, kDemoFileVersion, data);
    });
  }
  return w.build().bytes;
}

assets::Font grid_font(std::size_t count, std::uint32_t width, std::uint32_t height,
                       std::uint32_t spacing, std::vector<assets::FontRemap> remap,
                       bool remap_all) {
  constexpr std::uint32_t kCellStride = 8;
  assets::Font font;
  for (std::size_t i = 0; i < count; ++i) {
    // The stride is fixed at 8 whatever the width: glyph 3 starts at texel 24, and with a width of
    // 10 it covers 24 to 33, sharing two texel columns with glyph 4.
    font.characters.push_back({{static_cast<std::uint32_t>(i) * kCellStride, 0, width, height}, 0});
  }
  // Reference 1 is the first export, so a package holding this font needs its page texture first.
  font.pages = {1};
  font.remap = std::move(remap);
  font.lead_value = spacing;
  font.tail_value = remap_all ? 1 : 0;
  return font;
}

void add_kit_fonts(WorldKit& kit) {
  assets::Font spaced = grid_font(256, 6, 10, 1);
  // The font has one page, index 0, so page index 1 points past its list; the next line zeroes the
  // width, the third number of the cell.
  spaced.characters['Z'].page = 1;
  spaced.characters['~'].cell[2] = 0;
  const std::vector<std::string> textures = {"Page0"};
  const std::vector<KitFont> fonts = {{"Wide", grid_font(128, 10, 10)}, {"Spaced", spaced}};
  kit.add_file("Textures/KitFonts.utx", font_package(textures, fonts));
}

KitWorld canvas_font_world(core::GameConfig config) {
  CanvasKit parts = canvas_kit_parts();
  add_kit_fonts(parts.kit);
  return build_canvas_world(parts, std::move(config));
}

script::ObjId kit_object(KitWorld& w, std::string_view path) {
  const std::optional<script::ObjId> found = world::load_class_by_path(w.vm(), path);
  if (!found) core::fatal(fmt::format("canvas kit: no object {}", path));
  return *found;
}

}  // namespace qv7::testing
