// The system font rasteriser over FreeType.

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>

#include "world/fonts/font_rasteriser.h"

namespace qv7::world {
namespace {

// FreeType, opened on the first font load rather than linked: a program
// that never rasterises a font does not pay for loading and relocating it
// at start-up. It stays loaded, with one library instance, until the
// process ends.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  FT_Error (*new_memory_face)(FT_Library, const FT_Byte*, FT_Long, FT_Long, FT_Face*) = nullptr;
  FT_Error (*select_charmap)(FT_Face, FT_Encoding) = nullptr;
  FT_UInt (*get_char_index)(FT_Face, FT_ULong) = nullptr;
  FT_Error (*set_pixel_sizes)(FT_Face, FT_UInt, FT_UInt) = nullptr;
  FT_Error (*load_glyph)(FT_Face, FT_UInt, FT_Int32) = nullptr;
  FT_Error (*render_glyph)(FT_GlyphSlot, FT_Render_Mode) = nullptr;
  FT_Error (*done_face)(FT_Face) = nullptr;
  void (*outline_get_cbox)(const FT_Outline*, FT_BBox*) = nullptr;
};

template <class Fn>
bool find_symbol(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  return fn != nullptr;
}

const FreeTypeLibrary& freetype() {
  static const FreeTypeLibrary library = [] {
    FreeTypeLibrary found;
    void* handle = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return found;
    FT_Error (*init)(FT_Library*) = nullptr;
    const bool complete = find_symbol(handle, "FT_Init_FreeType", init) &&
                          find_symbol(handle, "FT_New_Memory_Face", found.new_memory_face) &&
                          find_symbol(handle, "FT_Select_Charmap", found.select_charmap) &&
                          find_symbol(handle, "FT_Get_Char_Index", found.get_char_index) &&
                          find_symbol(handle, "FT_Set_Pixel_Sizes", found.set_pixel_sizes) &&
                          find_symbol(handle, "FT_Load_Glyph", found.load_glyph) &&
                          find_symbol(handle, "FT_Render_Glyph", found.render_glyph) &&
                          find_symbol(handle, "FT_Done_Face", found.done_face) &&
                          find_symbol(handle, "FT_Outline_Get_CBox", found.outline_get_cbox);
    if (!complete || init(&found.library) != 0) return FreeTypeLibrary{};
    return found;
  }();
  return library;
}

// FreeType's 26.6 fixed point: 64 units to a pixel.
constexpr double kUnitsPerPixel = 64.0;
// linearHoriAdvance's 16.16 fixed point.
constexpr float kLinearAdvanceUnit = 65536.0f;

class FreeTypeFace final : public FontFace {
 public:
  explicit FreeTypeFace(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ~FreeTypeFace() override {
    if (face_ != nullptr) freetype().done_face(face_);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  float units_per_em() const override { return static_cast<float>(face_->units_per_EM); }

  std::optional<FontLineMetrics> line_metrics() const override {
    if (!FT_IS_SCALABLE(face_)) return std::nullopt;
    if (face_->ascender == 0 && face_->descender == 0) return std::nullopt;
    return FontLineMetrics{static_cast<float>(face_->ascender), static_cast<float>(face_->descender)};
  }

  // Parses the bytes, which the face keeps for FreeType to read from.
  bool open() {
    const FreeTypeLibrary& ft = freetype();
    if (ft.library == nullptr) return false;
    if (ft.new_memory_face(ft.library, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0) {
      face_ = nullptr;
      return false;
    }
    // A face without a Unicode map keeps the map FreeType chose.
    (void)ft.select_charmap(face_, FT_ENCODING_UNICODE);
    return true;
  }

  std::uint32_t glyph_index(char32_t code_point) const override {
    return freetype().get_char_index(face_, code_point);
  }

  float advance(std::uint32_t glyph, std::uint32_t pixel_size) override {
    if (!load(glyph, pixel_size)) return 0.0f;
    return static_cast<float>(face_->glyph->linearHoriAdvance) / kLinearAdvanceUnit;
  }

  GlyphBitmap rasterise(std::uint32_t glyph, std::uint32_t pixel_size) override {
    GlyphBitmap out;
    if (!load(glyph, pixel_size)) return out;
    FT_GlyphSlot slot = face_->glyph;
    out.advance = static_cast<float>(slot->linearHoriAdvance) / kLinearAdvanceUnit;
    if (!box_within_limits(slot)) return out;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        freetype().render_glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
      return out;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width > kMaxGlyphWidth || bitmap.rows > kMaxGlyphHeight) return out;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return out;
    // Nothing to copy: an empty bitmap (a space) may have no buffer at all.
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr) return out;
    out.xmin = slot->bitmap_left;
    out.ymin = slot->bitmap_top - static_cast<std::int32_t>(bitmap.rows);
    out.width = bitmap.width;
    out.height = bitmap.rows;
    out.coverage.resize(std::size_t{bitmap.width} * bitmap.rows);
    // A negative pitch stores the rows bottom first: the top row is the
    // last in memory, and each step down goes back by the pitch.
    const std::ptrdiff_t pitch = bitmap.pitch;
    const unsigned char* row = bitmap.buffer;
    if (pitch < 0 && bitmap.rows > 0) row -= pitch * static_cast<std::ptrdiff_t>(bitmap.rows - 1);
    for (std::uint32_t k = 0; k < bitmap.rows; ++k, row += pitch) {
      std::uint8_t* to = out.coverage.data() + std::size_t{k} * bitmap.width;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        std::memcpy(to, row, bitmap.width);
      } else {
        constexpr unsigned kBitsPerByte = 8;
        for (std::uint32_t j = 0; j < bitmap.width; ++j) {
          const bool on = (row[j / kBitsPerByte] >> (kBitsPerByte - 1 - j % kBitsPerByte)) & 1u;
          to[j] = on ? 255 : 0;
        }
      }
    }
    return out;
  }

 private:
  bool load(std::uint32_t glyph, std::uint32_t pixel_size) {
    if (pixel_size != pixel_size_) {
      pixel_size_ = 0;
      if (freetype().set_pixel_sizes(face_, 0, pixel_size) != 0) return false;
      pixel_size_ = pixel_size;
    }
    return freetype().load_glyph(face_, glyph, FT_LOAD_NO_HINTING) == 0;
  }

  // Whether the loaded glyph's box, rounded out to whole pixels, fits the
  // limits; checked before rendering, which would allocate for it.
  bool box_within_limits(FT_GlyphSlot slot) const {
    if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
      return slot->bitmap.width <= kMaxGlyphWidth && slot->bitmap.rows <= kMaxGlyphHeight;
    }
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
    FT_BBox box{};
    freetype().outline_get_cbox(&slot->outline, &box);
    const double width = std::ceil(static_cast<double>(box.xMax) / kUnitsPerPixel) -
                         std::floor(static_cast<double>(box.xMin) / kUnitsPerPixel);
    const double height = std::ceil(static_cast<double>(box.yMax) / kUnitsPerPixel) -
                          std::floor(static_cast<double>(box.yMin) / kUnitsPerPixel);
    return width <= kMaxGlyphWidth && height <= kMaxGlyphHeight;
  }

  std::vector<std::uint8_t> bytes_;  // FreeType reads the face from these
  FT_Face face_ = nullptr;
  std::uint32_t pixel_size_ = 0;  // the size set on the face; 0 for none
};

class FreeTypeRasteriser final : public FontRasteriser {
 public:
  std::unique_ptr<FontFace> parse(std::vector<std::uint8_t> bytes) override {
    auto face = std::make_unique<FreeTypeFace>(std::move(bytes));
    if (!face->open()) return nullptr;
    return face;
  }
};

}  // namespace

FontRasteriser& system_font_rasteriser() {
  static FreeTypeRasteriser rasteriser;
  return rasteriser;
}

}  // namespace qv7::world
