#include "view/frame_cuts.h"

#include <cstdint>

#include <fmt/format.h>

#include "render/dynamic.h"
#include "render/overlay.h"
#include "render/particles.h"
#include "world/actors/spawn.h"
#include "world/canvas/tile_list.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/particles/emitter_params.h"

namespace qv7::view {
namespace {

// The renderer's own cuts, which keep its buffers below their largest size,
// stay out of reach: the screen flashes come on top of the HUD's tiles.
constexpr std::size_t kMostFlashQuads = 2;
static_assert(world::kMaxFrameTiles + kMostFlashQuads <= render::kMaxOverlayQuads);
static_assert(world::kMaxLiveParticles <= render::kMaxParticleQuads);
static_assert(world::kMaxLevelActors <= render::kMaxDynamicDraws);

// True the first time a list has cut anything.
bool first_cut(bool& said, std::uint64_t count) {
  if (said || count == 0) return false;
  said = true;
  return true;
}

}  // namespace

void FrameCutWarnings::after_hud_pass(script::Vm& vm, std::ostream& err) {
  const std::uint64_t dropped = world::world_of(vm).tiles_dropped;
  if (!first_cut(tiles_said_, dropped)) return;
  err << fmt::format("warning: the 2D draw list holds at most {} tiles; {} more of this frame were left out\n",
                     world::kMaxFrameTiles, dropped);
}

void FrameCutWarnings::after_particles(script::Vm& vm, std::ostream& err) {
  const world::ParticleCuts cuts = world::world_of(vm).particle_cuts;
  if (first_cut(births_said_, cuts.births)) {
    err << fmt::format("warning: a level holds at most {} live particles; {} were not born\n",
                       world::kMaxLiveParticles, cuts.births);
  }
  if (first_cut(systems_said_, cuts.systems)) {
    err << fmt::format("warning: a level runs at most {} particle systems; {} sub-emitters were left out\n",
                       world::kMaxEmitterSystems, cuts.systems);
  }
}

}  // namespace qv7::view
