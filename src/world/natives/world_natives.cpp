/*
 * Binds full script function names to their C++ handlers and registers them with a Vm. The
 * constant table kRows is built by three small helpers, one for each kind, and
 * register_world_natives walks it from top to bottom. A row's kind selects both the registration
 * call and the handler pointer that is read, so the two must agree. The handlers themselves come
 * from the included headers, apart from one constant answer defined here.
 */
#include "world/natives/world_natives.h"

#include "core/env.h"
#include "script/vm.h"
#include "world/actors/spawn.h"
#include "world/lib/native_stubs.h"
#include "world/natives/actor_iterators.h"
#include "world/natives/actor_lists.h"
#include "world/natives/actor_state_natives.h"
#include "world/natives/closest_nav_point.h"
#include "world/natives/object_natives.h"
#include "world/natives/radius_query.h"
#include "world/natives/trace_natives.h"
#include "world/natives/volume_encompasses.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::Value;
using Kind = WorldNativeKind;

// Answers a typed float zero, for a function whose callers expect a number where
// native_return_none would not fit.
NativeResult native_return_zero_float(script::Vm&, std::optional<script::ObjId>,
                                      std::span<Value>) {
  return Value::of_float(0.0f);
}

// The iterator pointer stays null, which holds because registration reads only the pointer that
// belongs to the row's kind.
constexpr WorldNativeRow plain(std::string_view name, script::NativeFn fn) {
  return {name, Kind::Plain, fn, nullptr};
}
// An override has the same signature as a plain native, so its handler sits in the `plain` slot
// and only the kind tells the two apart.
constexpr WorldNativeRow override_row(std::string_view name, script::NativeFn fn) {
  return {name, Kind::Override, fn, nullptr};
}
// Iterator handlers return rows of arguments instead of one value, so they have their own function
// type and slot.
constexpr WorldNativeRow iterator(std::string_view name, script::IteratorNativeFn fn) {
  return {name, Kind::Iterator, nullptr, fn};
}

// Each name is the class and function joined by a dot. One handler may serve several names, as
// native_console_command does for Actor and PlayerController. Use the helper that matches the
// handler's type: a plain handler passed to iterator() does not compile, but plain() and
// override_row() accept the same type, so a mix-up there goes unnoticed.
constexpr WorldNativeRow kRows[] = {
    plain("Actor.Spawn", spawn_actor),
    plain("Actor.Destroy", native_destroy),
    iterator("Actor.AllActors", native_all_actors),
    iterator("Actor.DynamicActors", native_dynamic_actors),
    iterator("Actor.ChildActors", native_child_actors),
    plain("Actor.SetTimer", native_set_timer),
    plain("Actor.SetLocation", native_set_location),
    plain("Actor.FarMoveActor", native_far_move_actor),
    plain("Actor.SetRotation", native_set_rotation),
    plain("Actor.SetPhysics", native_set_physics),
    plain("Actor.SetCollision", native_set_collision),
    plain("Actor.SetCollisionSize", native_set_collision_size),
    plain("Actor.SetDrawScale", native_set_draw_scale),
    plain("Actor.SetDrawType", native_set_draw_type),
    plain("Actor.SetOwner", native_set_owner),
    plain("Actor.SetBase", native_set_base),
    plain("Actor.FinishInterpolation", native_finish_interpolation),
    plain("Pawn.AddPawn", native_add_pawn),
    plain("Pawn.RemovePawn", native_remove_pawn),
    plain("Pawn.AddSpecialPawn", native_add_special_pawn),
    plain("Pawn.RemoveSpecialPawn", native_remove_special_pawn),
    plain("Controller.AddController", native_add_controller),
    plain("Controller.RemoveController", native_remove_controller),
    plain("Actor.OnlyAffectPawns", native_only_affect_pawns),
    plain("Actor.Move", native_move),
    plain("Actor.MoveSmooth", native_move_smooth),
    plain("Actor.SetRelativeLocation", native_set_relative_location),
    plain("Actor.SetRelativeRotation", native_set_relative_rotation),
    plain("Actor.SetDrawScale3D", native_set_draw_scale_3d),
    plain("Actor.GetRenderBoundingSphere", native_get_render_bounding_sphere),
    plain("PlayerController.SetViewTarget", native_set_view_target),
    plain("Actor.ConsoleCommand", native_console_command),
    plain("PlayerController.ConsoleCommand", native_console_command),
    plain("LevelInfo.IsSoftwareRendering", native_return_false),
    plain("Actor.StopFeedbackEffect", native_return_none),
    plain("Projector.AttachProjector", native_return_none),
    plain("Projector.DetachProjector", native_return_none),
    plain("SceneManager.GetTotalSceneTime", native_return_zero_float),
    plain("Object.Localize", native_localize),
    iterator("Actor.TouchingActors", native_touching_actors),
    plain("Object.SetPropertyText", native_set_property_text),
    plain("Object.GetPropertyText", native_get_property_text),
    iterator("Actor.RadiusActors", native_radius_actors),
    iterator("Actor.VisibleActors", native_visible_actors),
    iterator("Actor.CollidingActors", native_colliding_actors),
    iterator("Actor.VisibleCollidingActors", native_visible_colliding_actors),
    iterator("Actor.BasedActors", native_based_actors),
    plain("Object.Copy", native_copy),
    plain("Actor.Trace", native_trace),
    plain("Actor.FastTrace", native_fast_trace),
    // Only while QV7_NO_NAV_OVERRIDE is unset; otherwise the script's body runs.
    override_row("ZRAIController.FindClosestNavPoint", native_find_closest_nav_point),
    iterator("Actor.TraceActors", native_trace_actors),
    plain("Volume.Encompasses", native_volume_encompasses),
    plain("Actor.SetOpacity", native_set_opacity),
    plain("Actor.MakeNoise", native_return_none),
    // The sound natives, registered after this table, replace it.
    plain("Actor.StopAllMusic", native_return_none),
    plain("Actor.SetSkinColor", native_return_none),
    plain("Object.DynamicLoadObject", native_dynamic_load_object),
};

}  // namespace

// The span views a constant array with static storage, so callers may keep it for as long as the
// program runs.
std::span<const WorldNativeRow> world_native_table() { return kRows; }

void register_world_natives(script::Vm& vm) {
  // Set on the Vm itself and not cleared here, so it also covers calls made after this routine
  // returns.
  vm.count_missing_natives = true;
  for (const WorldNativeRow& row : kRows) {
    // There is no default case: a new WorldNativeKind needs its own case here, or its rows would
    // be passed over without being registered.
    switch (row.kind) {
      case Kind::Plain: script::register_native(vm, row.name, row.plain); break;
      case Kind::Iterator: script::register_iterator_native(vm, row.name, row.iterator); break;
      case Kind::Override:
        // Read once per process: the first level load's answer holds, and an
        // override once registered stays for the life of the Vm.
        if (!core::cached_env_present(kNoNavOverrideSwitch)) {
          // Reads the `plain` slot, where override_row put the handler. The test above is for
          // presence, not value, so QV7_NO_NAV_OVERRIDE=0 also leaves the row out.
          script::register_override_native(vm, row.name, row.plain);
        }
        break;
    }
  }
}

}  // namespace qv7::world
