#pragma once
// What the static scene reads from a level's actor exports: location,
// rotation, player starts, the sky zone and static-mesh placements.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "package/package.h"
#include "package/set.h"
#include "render/world_inputs.h"

namespace qv7::render {

// `draw_scale` below zero marks the level's sky zone actor.
inline constexpr float kSkyZoneDrawScale = -1.0f;

struct LevelActor {
  std::array<float, 3> location{};
  std::array<int32_t, 3> rotation{};  // pitch, yaw, roll
  bool is_player_start = false;
  std::optional<package::ObjRef> static_mesh;
  float draw_scale = 1.0f;
  std::array<float, 3> draw_scale_3d{1.0f, 1.0f, 1.0f};
  std::vector<package::ObjRef> skins;  // the first element of each "Skins" tag
  std::optional<package::ObjRef> static_mesh_instance;
};

struct ActorUndecodable {};
struct ActorSkipped {};
using ActorOutcome = std::variant<ActorUndecodable, ActorSkipped, LevelActor>;

struct LevelActorContext {
  const package::SharedPackage& map;
  const StaticMeshPlacements& placements;  // empty in shot mode
};

// True when both names are 11 bytes long and equal ignoring ASCII case (the
// two names asked about, "PlayerStart" and "SkyZoneInfo", both are).
bool actor_class_is(std::string_view class_name, std::string_view expected);

// Reads one export of the map package. A deleted actor is skipped, even a
// player start; `bHidden` hides only actors that name a mesh themselves.
ActorOutcome collect_level_actors(package::PackageSet& set, size_t export_index,
                                  const LevelActorContext& context);

// A terrain's "QuadVisibilityBitmap": its words, or why there are none.
struct BitmapAbsent {};
using QuadBitmapOutcome = std::variant<ActorUndecodable, BitmapAbsent, std::vector<uint32_t>>;

// The count is a compact index; a count of 0 or less gives no words, and
// words past the tag's data are left out (so the list never outgrows the
// bytes that hold it).
QuadBitmapOutcome read_quad_visibility_bitmap(package::PackageSet& set,
                                              const package::SharedPackage& map,
                                              size_t export_index);

}  // namespace qv7::render
