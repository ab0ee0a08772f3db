#pragma once
// The play frame's camera (QV7_VIEW_CAM, the game's own view, the chase
// camera of QV7_VIEW_CLASS) is chosen in the world library, where the
// sound output's listener is chosen the same way: world/lib/play_camera.h.

#include "world/lib/play_camera.h"

namespace qv7::view {

using world::chase_camera;
using world::choose_play_camera;
using world::class_name_matches;
using world::filter_actors_by_class;
using world::kChaseDistance;
using world::kChaseFov;
using world::kChaseHeight;
using world::kChasePitch;

}  // namespace qv7::view
