#include "view/play_frame.h"

namespace qv7::view {

// Not built yet: the particle layer's camera-facing sprites; until they
// come the frame draws no particles.
ParticleFrame collect_frame_particles(script::Vm&, assets::Loader&, const core::Camera&) { return {}; }

}  // namespace qv7::view
