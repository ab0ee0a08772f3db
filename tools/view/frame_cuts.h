#pragma once
// What a frame's draw lists left out past the level's bounds, said on the
// error stream once per run for each list: the 2D draw list of the HUD
// pass (world::kMaxFrameTiles), the particles the level holds and the
// particle systems it runs (world::kMaxLiveParticles,
// world::kMaxEmitterSystems). The live actors need no bound of their own:
// they make one draw each, and a level holds at most world::kMaxLevelActors.
//
//   FrameCutWarnings cuts;
//   quads = build_hud_quads(...);   cuts.after_hud_pass(vm, err);
//   particles = collect_frame_particles(...);   cuts.after_particles(vm, err);

#include <ostream>

namespace qv7::script {
class Vm;
}

namespace qv7::view {

class FrameCutWarnings {
 public:
  // After a HUD pass: the tiles its list refused, when it refused any.
  void after_hud_pass(script::Vm& vm, std::ostream& err);
  // After the particles are collected: the births the level refused since
  // it began, and the sub-emitters its latest tick left out.
  void after_particles(script::Vm& vm, std::ostream& err);

 private:
  bool tiles_said_ = false;
  bool births_said_ = false;
  bool systems_said_ = false;
};

}  // namespace qv7::view
