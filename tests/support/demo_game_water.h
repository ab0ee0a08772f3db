#pragma once
// The demo game's water: Engine's FluidSurfaceInfo class, the water
// texture's name in the texture package, and the shallow basin the map
// "Demo" holds in view of its player start.

#include <array>
#include <cstdint>
#include <string_view>

#include "support/demo_game_nav.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

// The water texture of the texture package (RGBA8, 64 x 64, drawn there).
inline constexpr std::string_view kWaterTexture = "Water";

// The basin: a FluidSurfaceInfo of kBasinXSize x kBasinYSize grid vertices,
// kBasinSpacing apart, centred just above the floor between the player
// start and the room's middle, clear of the pad, the fence and the line
// y = -340; its texture repeats kBasinUTiles x kBasinVTiles times.
inline constexpr std::array<float, 3> kBasinLocation = {-100.0f, -230.0f, 2.0f};
inline constexpr std::int32_t kBasinXSize = 7;
inline constexpr std::int32_t kBasinYSize = 5;
inline constexpr float kBasinSpacing = 32.0f;
inline constexpr float kBasinUTiles = 3.0f;
inline constexpr float kBasinVTiles = 2.0f;

// FluidSurfaceInfo below Info, with the grid's size, spacing and tiling.
void add_engine_water(ScriptPackageWriter& w, ObjRef info);

// The basin actor, listed in the map's level through `add_actor`.
void add_map_water(ScriptPackageWriter& w, const MapAddFn& add_actor);

}  // namespace qv7::testing::demo
