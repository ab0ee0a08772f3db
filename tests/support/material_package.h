#pragma once
// MaterialPackageWriter: texture and material packages for the loader and
// material tests: palettes, textures (plain, procedural, cube maps) with
// their mips, material objects (Shader, FinalBlend, TexPanner, Combiner...)
// whose properties link to each other, and imports that name objects of
// another package.
//
//   MaterialPackageWriter tex;
//   ObjRef pal = tex.add_palette("Pal", {{.b = 0, .g = 0, .r = 255, .a = 255}});
//   ObjRef t = tex.add_texture({.name = "Rock", .format = kFormatP8, .width = 2,
//                               .height = 1, .pixels = {0, 0}, .palette = pal});
//   MaterialPackageWriter mat;
//   ObjRef rock = mat.import_texture("Tex", "Rock");
//   ObjRef shader = mat.add_material("Shader", "S", {mat.object_tag("Diffuse", rock)});
//   game->package("Textures/Tex.utx", tex.build().bytes);
//   game->package("Textures/Mat.utx", mat.build().bytes);
//
// The class chains that tell textures from materials come from the Engine
// package of `engine_material_classes()`; write it as "System/Engine.u".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/native_writer.h"
#include "support/script_package.h"
#include "support/tag_writer.h"

namespace qv7::testing {

// Texture format bytes.
inline constexpr std::uint8_t kFormatP8 = 0;
inline constexpr std::uint8_t kFormatDxt1 = 3;
inline constexpr std::uint8_t kFormatRgba8 = 5;
inline constexpr std::uint8_t kFormatDxt5 = 8;
inline constexpr std::uint8_t kFormatL8 = 9;
inline constexpr std::uint8_t kFormatG16 = 10;

struct TextureSpec {
  std::string name{};
  std::string class_name = "Texture";  // of the Engine package
  std::optional<std::uint8_t> format{};  // the "Format" property; none leaves it out
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ByteVec pixels{};  // the top mip's bytes
  ObjRef palette = 0;  // the "Palette" property when not 0
  bool masked = false;         // writes "bMasked" when true
  bool alpha_texture = false;  // writes "bAlphaTexture" when true
  std::vector<TagSpec> extra_tags{};
  std::vector<MipBytes> smaller_mips{};  // after the top one
  std::int64_t top_mip_offset_lie = 0;   // added to the top mip's lazy skip offset
  // Written for "FireTexture" and whenever not empty (script subclasses).
  std::vector<assets::FireRecord> fire_records{};
  // When set, replaces everything after the property list.
  std::optional<ByteVec> native_bytes{};
};

class MaterialPackageWriter {
 public:
  MaterialPackageWriter() = default;

  ScriptPackageWriter& script() { return w_; }
  std::int32_t name(std::string_view text) { return w_.name(text); }

  // A class of the Engine package.
  ObjRef engine_class(std::string_view class_name) { return w_.import_class("Engine", class_name); }
  // An object of an Engine class defined by another package.
  ObjRef import_object(std::string_view package, std::string_view class_name,
                       std::string_view object_name) {
    return w_.import_object(package, "Engine", class_name, object_name);
  }
  ObjRef import_texture(std::string_view package, std::string_view name) {
    return import_object(package, "Texture", name);
  }

  ObjRef add_palette(std::string_view name, const std::vector<assets::Color>& colors);
  ObjRef add_texture(const TextureSpec& def);
  // An object of an Engine class whose body is just its property list.
  ObjRef add_material(std::string_view class_name, std::string_view name,
                      const std::vector<TagSpec>& tags);

  // Property tags with this package's names.
  TagSpec object_tag(std::string_view name, ObjRef ref, std::optional<std::uint32_t> array_index = {});
  TagSpec byte_tag(std::string_view name, std::uint8_t value);
  TagSpec bool_tag(std::string_view name, bool value);
  TagSpec float_tag(std::string_view name, float value);
  TagSpec rotator_tag(std::string_view name, std::int32_t pitch, std::int32_t yaw, std::int32_t roll);
  // An array of object references: a compact count, then each reference.
  TagSpec object_array_tag(std::string_view name, const std::vector<ObjRef>& refs);
  // A mesh's "Materials": one property list per slot, holding "Material"
  // unless the slot's reference is none.
  TagSpec material_slots_tag(const std::vector<std::optional<ObjRef>>& slots);

  BuiltPackage build() const { return w_.build(); }

 private:
  ScriptPackageWriter w_;
};

// An Engine package whose classes form the texture and material hierarchy:
// Cubemap, FractalTexture (FireTexture, WetTexture below it), ScriptedTexture
// and the procedural kinds below Texture; Shader, FinalBlend, TexPanner,
// Combiner and Palette on their own.
BuiltPackage engine_material_classes();

}  // namespace qv7::testing
