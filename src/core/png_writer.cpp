#include "core/png_writer.h"

#include <png.h>

#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "core/file_io.h"

namespace qv7::core {
namespace {

constexpr int kBitDepth = 8;
constexpr std::uint64_t kBytesPerPixel = 4;

struct EncodeState {
  std::vector<std::uint8_t> out;
  std::string error;
};

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
  state->out.insert(state->out.end(), data, data + length);
}

void on_flush(png_structp) {}

// libpng reports errors by longjmp; the message is kept for the caller.
void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
  state->error = message ? message : "PNG encoding failed";
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width,
                                                          std::uint32_t height,
                                                          std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) {
    return Err{fmt::format("cannot write a {}x{} image", width, height)};
  }
  const std::uint64_t expected = kBytesPerPixel * width * height;
  if (rgba.size() != expected) {
    return Err{fmt::format("pixel buffer holds {} bytes, a {}x{} RGBA image needs {}", rgba.size(),
                           width, height, expected)};
  }
  EncodeState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!png) return Err{std::string("PNG encoder could not start")};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Err{std::string("PNG encoder could not start")};
  }
  const std::uint64_t stride = kBytesPerPixel * width;
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(rgba.data() + stride * y);
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Err{std::move(state.error)};
  }
  png_set_write_fn(png, &state, on_write, on_flush);
  png_set_IHDR(png, info, width, height, kBitDepth, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(state.out);
}

Result<void, std::string> write_png(const std::filesystem::path& path, std::uint32_t width,
                                    std::uint32_t height, std::span<const std::uint8_t> rgba) {
  auto encoded = encode_png(width, height, rgba);
  if (!encoded.ok()) return Err{std::move(encoded).error()};
  const std::vector<std::uint8_t>& bytes = encoded.value();
  auto written = write_file_replacing(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written.ok()) return Err{written.error().text()};
  const std::string shown = path.string();
  std::fprintf(stderr, "wrote %s\n", shown.c_str());
  return {};
}

}  // namespace qv7::core
