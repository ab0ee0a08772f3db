#pragma once
// TrueType fonts made at run time: where the game's bitmap fonts cannot
// show the language's text, or where the script asks for a face by name,
// a font file of the machine is rasterised into one glyph atlas, and a
// script Font object and Texture object are made for it. Their data stay
// in the World (native_fonts, runtime_textures), so the text code draws
// with them as with the game's fonts. Every answer, failures included, is
// kept in World::font_loads: a face and size is searched for, read and
// rasterised at most once per World, within the bounds below.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/fonts/font_glyphs.h"
#include "world/fonts/font_rasteriser.h"

namespace qv7::assets {
struct TextureRgba;
}

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Requested pixel sizes are clamped to this range first.
inline constexpr std::uint32_t kMinFontPixels = 6;
inline constexpr std::uint32_t kMaxFontPixels = 96;
// The glyph atlas is this wide, and at most this tall: the GPU layer takes
// no texture side above it (it keeps the same limit), so a font whose atlas
// would be taller fails like an unreadable one.
inline constexpr std::uint32_t kFontAtlasWidth = 1024;
inline constexpr std::uint32_t kMaxFontAtlasHeight = 8192;

// What one World keeps of TrueType fonts, whatever the script asks for: a
// system's face names are at most 32 characters, and a real game loads a
// few faces at a few sizes (some megabytes of atlases). A face name longer
// than kMaxFontFaceBytes, or a face and size asked for once kMaxFontLoads
// answers are kept, fails at once and is not remembered; a font whose atlas
// would take the World's atlases past kMaxFontAtlasBytes fails like an
// unreadable one.
inline constexpr std::size_t kMaxFontFaceBytes = 256;
inline constexpr std::size_t kMaxFontLoads = 1024;
inline constexpr std::uint64_t kMaxFontAtlasBytes = std::uint64_t{256} << 20;

// Reads a whole font file; none when it cannot be read.
using FontFileSource =
    std::function<std::optional<std::vector<std::uint8_t>>(const std::filesystem::path&)>;
// The file system's reader.
std::optional<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path);

// Where load_font gets font files and how it parses them.
struct FontSystem {
  FontRasteriser* rasteriser = nullptr;
  FontFileSource read_file;
};
// FreeType and the file system.
FontSystem default_font_system();

// The Font object of a face at a pixel size, made at most once per World;
// not found when no font file of the search can be read, the one read does
// not parse or has no line metrics, its atlas would be too tall, or the
// classes "Font" and "Texture" are missing. Needs an attached World.
FontLoad load_font(script::Vm& vm, std::string_view face, std::uint32_t pixel_size);
FontLoad load_font_with(script::Vm& vm, std::string_view face, std::uint32_t pixel_size,
                        const FontSystem& system);

// The files load_font tries for a face, in order: QV7_FONT when it is set,
// then every candidate name in every font folder (folders outer), then the
// fixed fallback files.
std::vector<std::filesystem::path> font_search_paths(std::string_view face);
// The extra faces read for Georgian, in order.
std::vector<std::filesystem::path> georgian_font_paths();

// The code points rasterised for a language: 430, or 478 for "geo".
std::vector<char32_t> font_charset(std::string_view language);

// A face's glyphs laid out on one atlas (what load_font registers).
struct FontAtlas {
  std::vector<FontGlyph> glyphs;
  std::vector<FontRemapPair> remap_pairs;
  std::shared_ptr<assets::TextureRgba> image;
};
// Lays out and rasterises the charset at a pixel size: each code point from
// the main face when it holds it, else from the first fallback face that
// does, else the main face's glyph 0. None when the main face has no line
// metrics or the atlas would be taller than kMaxFontAtlasHeight.
std::optional<FontAtlas> build_font_atlas(FontFace& main, std::span<FontFace* const> fallbacks,
                                          std::span<const char32_t> charset,
                                          std::uint32_t pixel_size);

// A GUI font name ("...Small...", "...Med...") mapped to the localised face
// and design size, scaled by the reference height (the canvas height) over
// 600, and loaded.
FontLoad resolve_font_size(script::Vm& vm, std::string_view name, float reference_height);

// Whether the language needs TrueType fonts in place of the game's bitmap
// fonts.
bool language_is_rus(script::Vm& vm);

}  // namespace qv7::world
