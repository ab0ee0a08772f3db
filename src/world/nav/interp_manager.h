#pragma once
// The interpolation manager's step: carries its Owner along the chain of
// interpolation points toward its destination point Dest, honours pauses,
// places and turns the owner, and tells the script when a segment ends
// (InterpolateEnd on the point, or FinishedInterpolation on the manager
// when it has no destination). Time left when a segment ends goes on into
// the next one within the same call, for at most 16 iterations.
//
// The physics dispatch calls tick_interpolation for a manager whose Physics
// is 7 (interpolating). All progress lives in the manager's and the points'
// properties; nothing is kept between calls.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

inline constexpr int kMaxInterpIterations = 16;

// One step of `seconds`; nothing for a step that is not positive. A manager
// whose Owner is gone destroys itself.
void tick_interpolation(script::Vm& vm, script::ObjId manager, float seconds);

// The manager's RemainingPause as a number (0 when missing or not a number).
float remaining_pause(script::Vm& vm, script::ObjId manager);

}  // namespace qv7::world
