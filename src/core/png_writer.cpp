#include "core/png_writer.h"

#include <libdeflate.h>

#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "core/file_io.h"

namespace qv7::core {
namespace {

// The file is the signature, one IHDR chunk, one IDAT chunk holding the
// whole zlib stream and the IEND chunk. The image data is compressed in one
// call by libdeflate at its fastest level with every row filtered by Sub:
// on rendered frames that is several times faster than zlib at its default
// level with libpng's adaptive filters, and the files come out about a
// tenth larger.
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColorTypeRgba = 6;
constexpr std::uint8_t kFilterSub = 1;
constexpr int kDeflateLevel = 1;
constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kIhdrSize = 13;
// Length, type and CRC around a chunk's data.
constexpr std::size_t kChunkFraming = 12;
constexpr std::uint64_t kMaxChunkData = std::numeric_limits<std::int32_t>::max();

void png_put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                         static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// Closes the chunk whose length field starts at `start`: fills in the
// length and appends the CRC of the type and the data.
void png_close_chunk(std::vector<std::uint8_t>& out, std::size_t start) {
  const std::size_t data_size = out.size() - start - 8;
  for (int i = 0; i < 4; ++i) {
    out[start + i] = static_cast<std::uint8_t>(data_size >> (24 - 8 * i));
  }
  png_put_u32(out, libdeflate_crc32(0, out.data() + start + 4, data_size + 4));
}

void png_open_chunk(std::vector<std::uint8_t>& out, std::string_view type) {
  png_put_u32(out, 0);
  out.insert(out.end(), type.begin(), type.end());
}

// Each row led by its filter byte, its bytes minus those of the pixel to
// their left (nothing left of the first pixel).
std::vector<std::uint8_t> png_sub_filtered_rows(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> rgba) {
  const std::size_t row = kBytesPerPixel * width;
  std::vector<std::uint8_t> filtered((row + 1) * height);
  std::uint8_t* out = filtered.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba.data() + row * y;
    *out++ = kFilterSub;
    for (std::size_t i = 0; i < kBytesPerPixel; ++i) *out++ = in[i];
    for (std::size_t i = kBytesPerPixel; i < row; ++i) {
      *out++ = static_cast<std::uint8_t>(in[i] - in[i - kBytesPerPixel]);
    }
  }
  return filtered;
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

}  // namespace

Result<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width,
                                                          std::uint32_t height,
                                                          std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) {
    return Err{fmt::format("cannot write a {}x{} image", width, height)};
  }
  const std::uint64_t expected = std::uint64_t{kBytesPerPixel} * width * height;
  if (rgba.size() != expected) {
    return Err{fmt::format("pixel buffer holds {} bytes, a {}x{} RGBA image needs {}", rgba.size(),
                           width, height, expected)};
  }
  const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kDeflateLevel));
  if (!compressor) return Err{std::string("PNG encoder could not start")};
  const std::vector<std::uint8_t> filtered = png_sub_filtered_rows(width, height, rgba);
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
  if (bound > kMaxChunkData) {
    return Err{fmt::format("a {}x{} image is too large for a PNG file", width, height)};
  }

  std::vector<std::uint8_t> png;
  png.reserve(kPngSignature.size() + 3 * kChunkFraming + kIhdrSize + bound);
  png.insert(png.end(), kPngSignature.begin(), kPngSignature.end());

  std::size_t start = png.size();
  png_open_chunk(png, "IHDR");
  png_put_u32(png, width);
  png_put_u32(png, height);
  // Bit depth, colour type, then compression method, filter method and
  // interlacing, all 0: deflate, the five standard filters, not interlaced.
  png.insert(png.end(), {kBitDepth, kColorTypeRgba, 0, 0, 0});
  png_close_chunk(png, start);

  start = png.size();
  png_open_chunk(png, "IDAT");
  const std::size_t data_at = png.size();
  png.resize(data_at + bound);
  const std::size_t compressed = libdeflate_zlib_compress(
      compressor.get(), filtered.data(), filtered.size(), png.data() + data_at, bound);
  if (compressed == 0) return Err{std::string("PNG image data could not be compressed")};
  png.resize(data_at + compressed);
  png_close_chunk(png, start);

  start = png.size();
  png_open_chunk(png, "IEND");
  png_close_chunk(png, start);
  return png;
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
