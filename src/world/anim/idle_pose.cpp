#include "world/anim/idle_pose.h"

namespace qv7::world {

float warm_idle_pose_mesh(script::Vm&, script::ObjId) { return 0.0f; }

}  // namespace qv7::world
