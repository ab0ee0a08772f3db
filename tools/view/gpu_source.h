#pragma once
// Where a viewer command gets its GPU: by default it opens a context of its
// own for the one command; a caller may lend one instead (the tests lend a
// context opened with the validation layer, which fails them on any message).

#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "render/gpu.h"

namespace qv7::view {

using SharedGpu = std::shared_ptr<render::Gpu>;
// Errors are the context's own texts ("no GPU adapter: ...", "device: ...").
using GpuSource = std::function<core::Result<SharedGpu, std::string>()>;

// A fresh context per call, through render::gpu_context_new().
core::Result<SharedGpu, std::string> open_own_gpu();

}  // namespace qv7::view
