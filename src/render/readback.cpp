#include "render/readback.h"

#include "render/vk_check.h"

namespace qv7::render {

uint32_t padded_row_bytes(uint32_t width) {
  return (4 * width + (kCopyRowAlignment - 1)) / kCopyRowAlignment * kCopyRowAlignment;
}

std::vector<uint8_t> strip_row_padding(std::span<const std::byte> padded, uint32_t width,
                                       uint32_t height, uint32_t padded_row) {
  const size_t row = size_t{4} * width;
  if (row > padded_row || size_t{padded_row} * height > padded.size()) {
    gpu_misuse("readback buffer smaller than the image it should hold");
  }
  // Reserved once at the final size and filled row by row, without zeroing
  // it first: the image is the largest thing a frame allocates.
  std::vector<uint8_t> pixels;
  pixels.reserve(row * height);
  const auto* bytes = reinterpret_cast<const uint8_t*>(padded.data());
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* start = bytes + size_t{y} * padded_row;
    pixels.insert(pixels.end(), start, start + row);
  }
  return pixels;
}

std::vector<uint8_t> render_and_read_back(const Gpu& gpu, uint32_t width, uint32_t height,
                                          const RecordStep& record) {
  TexturePtr target = create_texture(
      gpu.device, {.label = "target",
                   .width = width,
                   .height = height,
                   .format = gpu.color_format,
                   .usage = texture_usage::kRenderAttachment | texture_usage::kCopySrc});
  TextureViewPtr target_view = create_view(target);
  TextureViewPtr depth_view = create_depth_texture(gpu, width, height);

  std::vector<CommandBuffer> commands = record(target_view, depth_view);

  const uint32_t padded_row = padded_row_bytes(width);
  BufferPtr readback =
      create_buffer(gpu.device, {.label = "readback",
                                 .size = uint64_t{padded_row} * height,
                                 .usage = buffer_usage::kMapRead | buffer_usage::kCopyDst});
  CommandEncoder encoder(gpu.device);
  encoder.copy_texture_to_buffer(target, readback, padded_row);
  commands.push_back(encoder.finish());

  gpu.queue.submit(std::move(commands));
  wait_idle(gpu.device);
  return strip_row_padding(mapped_bytes(readback), width, height, padded_row);
}

}  // namespace qv7::render
