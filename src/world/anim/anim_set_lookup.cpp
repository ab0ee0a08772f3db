/*
 * Finds the animation set for an actor by way of its mesh and remembers each stage in World::anim.
 * actor_anim_data returns the set kept in the actor's state, or follows the Mesh property to the
 * mesh's default animation object and hands that to load_anim_set, which builds one shared set per
 * animation object. Failures are remembered once the package has loaded, while a package that is
 * not there is tried again on the next call.
 */
#include "world/anim/anim_set_lookup.h"

#include <memory>
#include <optional>

#include "anim/skeleton.h"
#include "assets/loader.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/anim/anim_state.h"
#include "world/lib/export_object.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

// The mesh's default animation object, remembered per mesh once its export
// was read; none (not remembered) when its package is not there.
std::optional<std::optional<script::ObjId>> mesh_animation_object(script::Vm& vm, script::ObjId mesh) {
  {
    World& world = world_of(vm);
    const auto known = world.anim.mesh_animations.find(mesh);
    // A filled outer value around an empty inner one means the mesh is known to have no animation;
    // an empty outer value means its package could not be read.
    if (known != world.anim.mesh_animations.end()) return known->second;
  }
  ObjectExportRead read = read_object_export_parts(vm, mesh);
  if (!read.package_loaded) return std::nullopt;
  std::optional<script::ObjId> animation;
  if (read.native) {
    if (const auto* skeletal = assets::native_as<assets::SkeletalMeshData>(read.native->data)) {
      animation = vm.db.object_for_ref(read.native->package, skeletal->animation);
    }
  }
  world_of(vm).anim.mesh_animations.insert_or_assign(mesh, animation);
  return animation;
}

}  // namespace

anim::SharedAnimSet actor_anim_data(script::Vm& vm, script::ObjId actor) {
  if (const ActorAnimState* state = find_anim_state(world_of(vm), actor); state && state->anim_data) {
    return state->anim_data;
  }
  const std::optional<script::ObjId> mesh = script::arg_object(property_ref(vm, actor, "Mesh"));
  if (!mesh) return nullptr;
  const std::optional<std::optional<script::ObjId>> animation = mesh_animation_object(vm, *mesh);
  // Neither case creates a state for the actor.
  if (!animation || !*animation) return nullptr;
  anim::SharedAnimSet set = load_anim_set(vm, **animation);
  // Stored even when absent: the actor now has a state, and an absent set
  // is looked up again next time.
  world_of(vm).anim.states[actor].anim_data = set;
  return set;
}

anim::SharedAnimSet load_anim_set(script::Vm& vm, script::ObjId anim) {
  {
    World& world = world_of(vm);
    const auto known = world.anim.anim_sets.find(anim);
    if (known != world.anim.anim_sets.end()) return known->second;
  }
  ObjectExportRead read = read_object_export_parts(vm, anim);
  if (!read.package_loaded) return nullptr;
  anim::SharedAnimSet set;
  if (read.native) {
    if (auto* boxed = std::get_if<assets::Boxed<assets::MeshAnimationData>>(&read.native->data)) {
      set = std::make_shared<const anim::AnimSet>(anim::build_skeletal_instance(
          std::shared_ptr<const assets::MeshAnimationData>(std::move(*boxed)), *read.native->package));
    }
  }
  // Null is stored too when the package loaded but gave no animation data for this object, so the
  // read is not repeated.
  world_of(vm).anim.anim_sets.insert_or_assign(anim, set);
  return set;
}

}  // namespace qv7::world
