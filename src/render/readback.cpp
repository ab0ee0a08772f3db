/*
 * Renders into offscreen targets kept on the Gpu and returns the pixels without row padding. The
 * steps must run in order: take the targets, record, submit the drawing with the copy, wait, then
 * read the buffer. The targets are shared state that is remade when the size changes, so a lease
 * guards them from before recording until the pixels have been copied out.
 */
#include "render/readback.h"

#include "core/fatal.h"
#include "render/vk_check.h"

namespace qv7::render {
namespace {

// The size is stored with the targets because use_render_targets compares it to decide whether
// they can be reused. The readback buffer has room for full padded rows, the last one included.
RenderTargets make_render_targets(const Gpu& gpu, uint32_t width, uint32_t height) {
  RenderTargets made;
  made.width = width;
  made.height = height;
  made.padded_row = padded_row_bytes(width);
  made.color = create_texture(
      gpu.device, {.label = "target",
                   .width = width,
                   .height = height,
                   .format = gpu.color_format,
                   .usage = texture_usage::kRenderAttachment | texture_usage::kCopySrc});
  made.color_view = create_view(made.color);
  made.depth_view = create_depth_texture(gpu, width, height);
  made.readback =
      create_buffer(gpu.device, {.label = "readback",
                                 .size = uint64_t{made.padded_row} * height,
                                 .usage = buffer_usage::kMapRead | buffer_usage::kCopyDst});
  return made;
}

}  // namespace

uint32_t padded_row_bytes(uint32_t width) {
  // Width 100 needs 400 bytes and gives 512; width 64 needs exactly 256 and stays there.
  return (4 * width + (kCopyRowAlignment - 1)) / kCopyRowAlignment * kCopyRowAlignment;
}

std::vector<uint8_t> strip_row_padding(std::span<const std::byte> padded, uint32_t width,
                                       uint32_t height, uint32_t padded_row) {
  const size_t row = size_t{4} * width;
  // The last row must have its padding too. For width 100, height 2 and rows of 512 bytes, 1024
  // bytes are needed and 800 are returned.
  if (row > padded_row || size_t{padded_row} * height > padded.size()) {
    gpu_misuse("readback buffer smaller than the image it should hold");
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(padded.data());
  if (row == padded_row) return std::vector<uint8_t>(bytes, bytes + row * height);
  // Reserved once at the final size and filled row by row, without zeroing
  // it first: the image is the largest thing a frame allocates.
  std::vector<uint8_t> pixels;
  pixels.reserve(row * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* start = bytes + size_t{y} * padded_row;
    pixels.insert(pixels.end(), start, start + row);
  }
  return pixels;
}

RenderTargetsInUse use_render_targets(const Gpu& gpu, uint32_t width, uint32_t height) {
  if (!gpu.kept_targets) core::fatal("a Gpu without its kept render targets");
  KeptTargets& kept = *gpu.kept_targets;
  // Taken before the targets may be remade: a nested render must not
  // replace targets the outer one is recording into.
  ExclusiveUse::Lease lease = kept.use.take("render targets");
  if (kept.targets.width != width || kept.targets.height != height) {
    // The old ones go now; submissions that still use them keep them alive.
    kept.targets = RenderTargets{};
    kept.targets = make_render_targets(gpu, width, height);
  }
  // The lease travels with the reference, so the caller must keep the result for as long as it
  // uses the targets.
  return RenderTargetsInUse{std::move(lease), kept.targets};
}

void submit_with_readback_copy(const Gpu& gpu, const RenderTargets& targets,
                               std::vector<CommandBuffer> commands) {
  CommandEncoder encoder(gpu.device);
  encoder.copy_texture_to_buffer(targets.color, targets.readback, targets.padded_row);
  // Last in the list, so the copy sees the finished drawing.
  commands.push_back(encoder.finish());
  gpu.queue.submit(std::move(commands));
}

std::vector<uint8_t> read_back_pixels(const Gpu& gpu, const RenderTargets& targets) {
  // The copy must have finished on the GPU before its buffer is read.
  wait_idle(gpu.device);
  return strip_row_padding(mapped_bytes(targets.readback), targets.width, targets.height,
                           targets.padded_row);
}

std::vector<uint8_t> render_and_read_back(const Gpu& gpu, uint32_t width, uint32_t height,
                                          const RecordStep& record) {
  // Held until the return value is built, so no other render can take the targets before the
  // pixels are copied out.
  RenderTargetsInUse in_use = use_render_targets(gpu, width, height);
  const RenderTargets& targets = in_use.targets;
  submit_with_readback_copy(gpu, targets, record(targets.color_view, targets.depth_view));
  return read_back_pixels(gpu, targets);
}

}  // namespace qv7::render
