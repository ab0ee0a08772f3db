#pragma once
// The play frame's camera, by precedence: QV7_VIEW_CAM (x,y,z,pitch,yaw);
// else the game's own view, unless QV7_VIEW_CLASS is present at all; else
// the chase camera behind the QV7_VIEW_CLASS actor ("Class" or
// "Class:index"), the player's pawn, or the controller itself. The play
// frame draws from it and the sound output listens from it.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/camera.h"
#include "core/result.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The chase camera stands this far behind its target along the target's
// yaw and this far above it, looking slightly down.
inline constexpr float kChaseDistance = 160.0f;
inline constexpr float kChaseHeight = 50.0f;
inline constexpr int32_t kChasePitch = -1500;
inline constexpr float kChaseFov = 90.0f;

// Whether the object's own class (not a parent) has the name, ASCII case
// ignored; a class name outside the name table reads as "<bad name>".
bool class_name_matches(const script::Vm& vm, script::ObjId object, std::string_view class_name);
// The actors of that class, in list order.
std::vector<script::ObjId> filter_actors_by_class(const script::Vm& vm, const std::vector<script::ObjId>& actors,
                                                  std::string_view class_name);

// Behind `target` along the yaw of its Rotation (member 1: a Float
// truncates and saturates), 50 up, pitch -1500, field of view 90.
core::Camera chase_camera(script::Vm& vm, script::ObjId target);

// The camera of the play frame, printing "framing ..." and "game camera ..."
// as it decides. Errors: "no player", "no actor of that class". The sound
// output's listener is this camera, chosen each tick with the lines sent
// nowhere.
core::Result<core::Camera, std::string> choose_play_camera(script::Vm& vm, std::ostream& err);

}  // namespace qv7::world
