/*
 * Moves a newly opened GPU context into shared ownership, or passes its error text on.
 */
#include "view/gpu_source.h"

#include <utility>

namespace qv7::view {

core::Result<SharedGpu, std::string> open_own_gpu() {
  auto gpu = render::gpu_context_new();
  if (!gpu) return core::Err(gpu.error());
  return std::make_shared<render::Gpu>(std::move(gpu).value());
}

}  // namespace qv7::view
