#pragma once
// Offscreen rendering: draw into a colour target, copy it into a buffer with
// rows padded as copies require, and hand back tight RGBA rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "render/gpu.h"

namespace qv7::render {

// 4 x width rounded up to a multiple of 256, in u32 arithmetic (widths are
// at most 8192).
uint32_t padded_row_bytes(uint32_t width);

// The first 4 x width bytes of each of `height` rows that start every
// `padded_row` bytes.
std::vector<uint8_t> strip_row_padding(std::span<const std::byte> padded, uint32_t width,
                                       uint32_t height, uint32_t padded_row);

// Records the drawing into the two targets; the buffers are submitted in
// the order given, before the copy.
using RecordStep = std::function<std::vector<CommandBuffer>(const TextureViewPtr& color,
                                                            const TextureViewPtr& depth)>;

// 4 x width x height bytes: rows top to bottom, R, G, B, A each, as the
// sRGB target holds them. One submission, one wait.
//
// The targets and the readback buffer are the Gpu's kept ones, so the
// recording step must clear what it draws into (every pass of the renderer
// does). Starting a render from inside a recording step stops the program.
std::vector<uint8_t> render_and_read_back(const Gpu& gpu, uint32_t width, uint32_t height,
                                          const RecordStep& record);

// The steps of render_and_read_back, for callers that time them apart.
//
// Exclusive use of the Gpu's kept targets, made or remade for this size.
struct RenderTargetsInUse {
  ExclusiveUse::Lease lease;
  const RenderTargets& targets;
};
RenderTargetsInUse use_render_targets(const Gpu& gpu, uint32_t width, uint32_t height);
// Submits the recorded buffers and the copy into the readback buffer at once.
void submit_with_readback_copy(const Gpu& gpu, const RenderTargets& targets,
                               std::vector<CommandBuffer> commands);
// Waits for the GPU and returns the tight rows.
std::vector<uint8_t> read_back_pixels(const Gpu& gpu, const RenderTargets& targets);

}  // namespace qv7::render
