#pragma once
// The natives by which scripts change an actor's timer, place, orientation,
// physics mode, collision, drawing and ownership. Each takes the calling
// actor and its arguments by the native calling convention; without a
// calling actor it changes nothing and answers its neutral value, and
// without an attached World it fails with "no world loaded".

#include <optional>
#include <span>
#include <string_view>

#include "script/ids.h"
#include "script/native_fn.h"
#include "script/value.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// destroy_actor; false when it refuses the actor.
QV7_WORLD_NATIVE(native_destroy);
// SetTimer(rate, looping): a rate of 0 or below removes the timer, any other
// (NaN included) starts it afresh. Classes the combat diagnostics watch log
// "SetTimer {rate} looping {bool} on {class}".
QV7_WORLD_NATIVE(native_set_timer);
QV7_WORLD_NATIVE(native_set_location);
// FarMoveActor(destination, test, no-check, attached): with no-check the
// destination is taken as given, without any collision test.
QV7_WORLD_NATIVE(native_far_move_actor);
QV7_WORLD_NATIVE(native_set_rotation);
// SetPhysics(mode): a change of mode detaches the actor from its base for
// the modes that move it on their own, and zeroes its motion for none and
// rotating. Actors placed with an AttachTag log "physics: {name} {old} -> {new}".
QV7_WORLD_NATIVE(native_set_physics);
// SetCollision(actors, block actors, block players): only the flags given.
QV7_WORLD_NATIVE(native_set_collision);
QV7_WORLD_NATIVE(native_set_collision_size);
QV7_WORLD_NATIVE(native_set_draw_scale);
QV7_WORLD_NATIVE(native_set_draw_type);
QV7_WORLD_NATIVE(native_set_owner);
// SetBase(base, <unread>, notify).
QV7_WORLD_NATIVE(native_set_base);
// The latent FinishInterpolation: waits for the mover's key while the actor
// interpolates, else sleeps until the next tick.
QV7_WORLD_NATIVE(native_finish_interpolation);
QV7_WORLD_NATIVE(native_only_affect_pawns);
// Move(delta): true unless the sweep was stopped.
QV7_WORLD_NATIVE(native_move);
// MoveSmooth(delta): true when the actor got anywhere or was asked to go
// nowhere.
QV7_WORLD_NATIVE(native_move_smooth);
QV7_WORLD_NATIVE(native_set_relative_location);
QV7_WORLD_NATIVE(native_set_relative_rotation);
QV7_WORLD_NATIVE(native_set_draw_scale_3d);
// Location's members followed by CollisionRadius.
QV7_WORLD_NATIVE(native_get_render_bounding_sphere);
// SetOpacity(opacity = 1.0), kept in World::opacity.
QV7_WORLD_NATIVE(native_set_opacity);
QV7_WORLD_NATIVE(native_set_view_target);

}  // namespace qv7::world
