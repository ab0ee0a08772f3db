#pragma once
// What the demo game gives the play view: Engine's Actor hides itself from
// special views through bSpecialHidden, and PlayerController carries the
// screen flash (FlashScale (1, 1, 1) and FlashFog (0, 0, 0) by default, so
// a plain controller's frame is not tinted). The game adds DemoDecoration,
// a static actor that draws as a static mesh by its class defaults alone;
// the map "Demo" places one in view of the game camera, where only the play
// view's placements draw it (the shot needs a StaticMesh tag on the export).

#include <array>
#include <cstdint>

#include "support/demo_game_nav.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

// Actor.DrawType values: a mesh, and a static mesh.
inline constexpr std::uint8_t kDrawTypeMesh = 2;
inline constexpr std::uint8_t kDrawTypeStaticMesh = 8;

inline constexpr std::array<float, 3> kDecorationLocation = {300.0f, -150.0f, 0.0f};
inline constexpr float kDecorationScale = 0.75f;

struct EngineViewRefs {
  ObjRef actor = 0;
  ObjRef player_controller = 0;
  ObjRef vector = 0;
};

void add_engine_view(ScriptPackageWriter& w, const EngineViewRefs& refs);
void add_game_view(ScriptPackageWriter& w, ObjRef actor);
void add_map_view(ScriptPackageWriter& w, const MapAddFn& add_actor);

}  // namespace qv7::testing::demo
