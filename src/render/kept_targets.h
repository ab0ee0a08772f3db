#pragma once
// The colour target, depth target and readback buffer of an offscreen
// render, kept by the Gpu for the next render of the same size: making them
// anew for every frame (memory, image and buffer creation, first touch of
// every page) costs more than clearing and drawing an empty frame.

#include <cstdint>

#include "render/exclusive_use.h"
#include "render/gpu_layer.h"

namespace qv7::render {

struct RenderTargets {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t padded_row = 0;  // bytes per row in `readback`
  TexturePtr color;         // "target": render attachment and copy source
  TextureViewPtr color_view;
  TextureViewPtr depth_view;  // "depth"
  BufferPtr readback;         // "readback": padded_row x height bytes, map-read
};

// Made on first use and remade when the size changes. A render holds it
// exclusively from before its recording step until its pixels are read.
struct KeptTargets {
  RenderTargets targets;
  ExclusiveUse use;
};

}  // namespace qv7::render
