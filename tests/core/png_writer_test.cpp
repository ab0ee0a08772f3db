/*
 * Checks write_png by reading its files back with libpng's own reader, so the pixels are judged by
 * a second decoder. Every write runs inside a stderr capture, because a success reports one line
 * there and a failure must report none. The tests build pixel buffers by hand or from a fixed-seed
 * generator, and each works in a TempDir of its own.
 */
#include "core/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace qv7::core {
namespace {

// Decodes a PNG file to RGBA8 with libpng's simplified reader.
std::vector<std::uint8_t> decode_png(const std::filesystem::path& path, std::uint32_t& width,
                                     std::uint32_t& height) {
  png_image image{};
  // libpng's simplified reader needs the struct zeroed and its version set before the first call,
  // or it refuses the read.
  image.version = PNG_IMAGE_VERSION;
  const std::string name = path.string();
  // A failed read returns no pixels and leaves width and height as the caller set them, so the
  // callers' zeros then fail the size checks too.
  if (!png_image_begin_read_from_file(&image, name.c_str())) return {};
  // The format must be set before PNG_IMAGE_SIZE, which computes from it: a 2x3 image in RGBA
  // needs 24 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

TEST(PngWriter, RoundTripsPixelsAndReplacesAnExistingFile) {
  testing::TempDir dir;
  const auto path = dir.write("out.png", "old contents");
  const std::vector<std::uint8_t> pixels = {255, 0,  0,  255, 0,  255, 0,   128,
                                            0,   0,  255, 0,  10, 20,  30,  40,
                                            1,   2,  3,  4,   5,  6,   7,   8};
  ::testing::internal::CaptureStderr();
  auto written = write_png(path, 2, 3, pixels);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(printed, "wrote " + path.string() + "\n");
  std::uint32_t w = 0, h = 0;
  EXPECT_EQ(decode_png(path, w, h), pixels);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 3u);
  // One entry means the old file was replaced under its own name and nothing else was left beside
  // it.
  const std::filesystem::directory_iterator written_files(dir.path());
  EXPECT_EQ(std::distance(begin(written_files), end(written_files)), 1);
}

// Rows are filtered against the pixel to their left: single-pixel rows and
// columns, and noise that wraps every byte difference around, must all come
// back exactly.
TEST(PngWriter, NoiseOfEveryShapeRoundTrips) {
  testing::TempDir dir;
  struct Size {
    std::uint32_t width, height;
  };
  std::uint32_t state = 12345;
  for (const Size size : {Size{1, 1}, Size{1, 7}, Size{9, 1}, Size{33, 17}, Size{256, 3}}) {
    std::vector<std::uint8_t> pixels(std::size_t{4} * size.width * size.height);
    for (std::uint8_t& byte : pixels) {
      // Unsigned arithmetic wraps, so this generator is well defined, and its fixed seed makes a
      // failure repeatable. The state runs on from one size to the next, and the top byte is taken
      // because the low bits of such a generator repeat after short periods.
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    const auto path = dir.path() / "noise.png";
    ::testing::internal::CaptureStderr();
    auto written = write_png(path, size.width, size.height, pixels);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written.ok()) << written.error();
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(decode_png(path, w, h), pixels) << size.width << "x" << size.height;
    EXPECT_EQ(w, size.width);
    EXPECT_EQ(h, size.height);
  }
}

TEST(PngWriter, FailuresPrintNothingAndLeaveNoFile) {
  testing::TempDir dir;
  const std::vector<std::uint8_t> one_pixel = {1, 2, 3, 4};
  struct Case {
    std::filesystem::path path;
    std::uint32_t width, height;
  };
  // Each row breaks one condition. A 2x1 image needs 8 bytes and one_pixel holds 4.
  const Case cases[] = {
      {dir.path() / "missing" / "out.png", 1, 1},  // no such folder
      {dir.path() / "short.png", 2, 1},            // buffer too small for the size
      {dir.path() / "empty.png", 0, 1},            // zero-sized image
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    auto written = write_png(c.path, c.width, c.height, one_pixel);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(written.ok()) << c.path;
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace qv7::core
