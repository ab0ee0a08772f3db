/*
 * Carries one actor's block and collide properties into the collision world's owner tables, and
 * measures half the height of a static-mesh actor's placed mesh. Both read the actor's properties
 * afresh on each call and keep no state of their own here.
 */
#include "world/collision/actor_collision.h"

#include <algorithm>
#include <limits>

#include "assets/static_mesh.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/class_query.h"
#include "world/lib/export_object.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

script::SResult<void> sync_actor_collision(script::Vm& vm, script::ObjId actor) {
  script::SResult<World*> world = checked_world(vm);
  if (!world.ok()) return core::Err(std::move(world).error());
  OwnerCollisionFlags flags;
  flags.deleted = vm.db.objects.at(actor).destroyed;
  flags.block_actors = actor_truth(vm, actor, "bBlockActors");
  flags.block_players = actor_truth(vm, actor, "bBlockPlayers");
  // A destroyed actor is passed on as not colliding whatever its property says, while its two
  // block flags go through as read.
  flags.collide_actors = !flags.deleted && actor_truth(vm, actor, "bCollideActors");
  update_owner_collision((*world)->collision, actor, flags);
  return {};
}

std::optional<float> static_mesh_collision(script::Vm& vm, script::ObjId actor) {
  if (!object_is_a(vm, actor, "StaticMeshActor")) return std::nullopt;
  const std::optional<script::ObjId> mesh_object = actor_object(vm, actor, "StaticMesh");
  if (!mesh_object) return std::nullopt;
  const std::optional<ExportNative> decoded = read_object_export(vm, *mesh_object);
  // The pointer refers to data held by `decoded`, which must stay in scope while the mesh is read.
  const assets::StaticMeshData* mesh = decoded ? assets::native_as<assets::StaticMeshData>(decoded->data) : nullptr;
  if (!mesh) return std::nullopt;

  // An all-zero DrawScale3D flattens the box, so the result is then 0, not none.
  const core::Vec3 scale = read_mesh_draw_scale3d(vm, actor) * read_draw_scale(vm, actor);
  const core::Mat3 rows = read_rotation_rows(vm, actor);
  const assets::BoundingBox& box = mesh->bounding_box;
  float lowest = std::numeric_limits<float>::max();
  float highest = -std::numeric_limits<float>::max();
  // The bits of `corner` pick max or min per axis: 5 (binary 101) takes max x, min y, max z. Once
  // turned, any corner may be the highest.
  for (int corner = 0; corner < 8; ++corner) {
    const float x = ((corner & 1) ? box.max.x : box.min.x) * scale.x;
    const float y = ((corner & 2) ? box.max.y : box.min.y) * scale.y;
    const float z = ((corner & 4) ? box.max.z : box.min.z) * scale.z;
    // Only the world z is needed, and Location is left out because it cancels in the difference.
    // Unturned, z from -10 to 30 at scale 2 gives -20 to 60, so 40.
    const float height = x * rows[0][2] + y * rows[1][2] + z * rows[2][2];
    lowest = std::min(lowest, height);
    highest = std::max(highest, height);
  }
  return (highest - lowest) * 0.5f;
}

}  // namespace qv7::world
