#pragma once
// The shot command's camera text "x,y,z,pitch,yaw".

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "render/camera.h"

namespace qv7::view {

// The horizontal field of view of every shot, in degrees.
inline constexpr float kShotFov = 90.0f;

// Splits at every comma, trims each piece and reads it as a 32-bit float.
// Errors: "cannot parse float from empty string" for an empty piece,
// "invalid float literal" for any other piece that is not a number.
core::Result<std::vector<float>, std::string> parse_camera(std::string_view text);

// The five numbers as a camera: pitch and yaw truncated toward zero and
// saturated to i32 (NaN gives 0), roll 0, field of view 90. Errors as
// `parse_camera`, or "camera is x,y,z,pitch,yaw" for another count.
core::Result<render::Camera, std::string> camera_from_text(std::string_view text);

}  // namespace qv7::view
