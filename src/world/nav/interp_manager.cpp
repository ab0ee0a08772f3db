/*
 * Moves an owner actor along curves between linked points, spending the step's time in a loop that
 * may cross several segments. Each pass turns speed into progress (PhysAlpha, 0 to 1), gets a
 * position and axes from evaluate_path_frame or holds still for a pause, eases the turn, and
 * writes the result to the owner. When progress runs past an end, the script is told and may
 * choose another Dest, and unspent time goes into the next pass. Script events can change or
 * delete things midway, so properties are read again after them. Velocity and Acceleration are
 * finally derived from the whole step's displacement.
 */
#include "world/nav/interp_manager.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/numeric.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/touching.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"
#include "world/nav/interp_path.h"

namespace qv7::world {

using script::ObjId;
using script::Value;

namespace {

// A constant-speed segment whose curve runs more than this fraction off the
// speed gets its progress rescaled.
constexpr float kConstantSpeedTolerance = 0.05f;
// After the loop, an owner faster than this many times the speed limit is
// pulled back to it.
constexpr float kEndSpeedCap = 1.05f;
// Keeps the inverse time in smooth_turn finite when a pass took no time.
constexpr float kMinTurnTime = 1e-6f;

float number(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_float(property_ref(vm, object, name));
}

// arg_float alone cannot tell a stored 0 from a value that is no number, so callers that need the
// difference test the tag first.
bool is_number(const Value& value) {
  return value.is(script::ValueTag::Byte) || value.is(script::ValueTag::Int) || value.is(script::ValueTag::Float);
}

core::Vec3 vector(script::Vm& vm, ObjId object, script::NameText name) {
  return get_float_vector_property(vm, object, name);
}

std::optional<ObjId> object_at(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_object(property_ref(vm, object, name));
}

bool is_deleted(script::Vm& vm, ObjId object) { return vm.db.objects.at(object).destroyed; }

// Does not check d; the callers pass a step already known to be positive or a speed already found
// to be above a positive limit.
core::Vec3 divided(core::Vec3 v, float d) { return {v.x / d, v.y / d, v.z / d}; }

// The rotator of a frame: pitch and yaw from its x axis, roll from its y
// and z axes measured against the unrolled frame.
script::Rotator frame_rotator(const InterpFrame& f) {
  const script::Rotator facing = aim(f.x_axis);
  const InterpFrame unrolled = frame_of({facing.pitch, facing.yaw, 0}, {});
  // The two dot products are the sine and cosine of the roll. An unrolled frame gives atan2(0, 1)
  // = 0, and a z axis lying on the unrolled y axis gives atan2(1, 0), a quarter turn.
  const float roll = std::atan2(core::vec_dot(f.z_axis, unrolled.y_axis), core::vec_dot(f.y_axis, unrolled.y_axis)) *
                     kRotatorUnitsPerRadian;
  return {facing.pitch, facing.yaw, core::float_to_int_saturating(roll)};
}

// Eases the frame's turn toward the owner's current axes by the previous
// point's Smoothing, remembering the turn rates on the manager.
void smooth_turn(script::Vm& vm, ObjId manager, ObjId owner, ObjId dest, InterpFrame& f, float t_it) {
  const InterpFrame a = frame_of(get_int_vector_property(vm, owner, "Rotation"), {});
  const float inv = 1.0f / std::max(t_it, kMinTurnTime);
  // These are the rates at which the desired axes themselves have moved since the last call. The
  // old values are replaced right after, before any return, so the next call measures from this
  // frame even when smoothing is off.
  const core::Vec3 vx = (f.x_axis - vector(vm, manager, "OldDesiredX")) * inv;
  const core::Vec3 vz = (f.z_axis - vector(vm, manager, "OldDesiredZ")) * inv;
  set_vector_property(vm, manager, "OldDesiredX", f.x_axis);
  set_vector_property(vm, manager, "OldDesiredZ", f.z_axis);

  float sm = 1.0f;
  bool smoothing = true;
  if (const std::optional<ObjId> prev = object_at(vm, dest, "Prev")) {
    const Value& value = property_ref(vm, *prev, "Smoothing");
    sm = script::arg_float(value);
    // Both Smoothing and its inverse are used below, so a value that is zero, infinite or no
    // number switches smoothing off. Without a previous point the default of 1 applies.
    smoothing = is_number(value) && sm != 0 && 1.0f / sm != 0;
  }
  if (!smoothing) {
    // The frame is left as it is, but the turn rates are still recorded, so a later smoothed call
    // starts from the real motion.
    set_vector_property(vm, manager, "TurnRateX", (f.x_axis - a.x_axis) * inv);
    set_vector_property(vm, manager, "TurnRateZ", (f.z_axis - a.z_axis) * inv);
    return;
  }
  const float s = 1.0f / sm;
  const float k = 1.0f / s;
  // With Smoothing 0.5 and a pass of 0.05 seconds, s is 2 and blend is 0.1: the new turn rate is
  // nine tenths of the remembered one and one tenth of the wanted one.
  const float blend = s * t_it;
  const core::Vec3 ex = (f.x_axis - a.x_axis) * k;
  const core::Vec3 ez = (f.z_axis - a.z_axis) * k;
  // The desired axis's own rate is followed only while it points the same way as the remaining
  // gap. Otherwise the gap itself drives the turn, so the owner is not led away from the wanted
  // facing.
  const core::Vec3 ux = core::vec_dot(vx, ex) > 0 ? vx : ex;
  const core::Vec3 uz = core::vec_dot(vz, ez) > 0 ? vz : ez;
  const core::Vec3 rx = vector(vm, manager, "TurnRateX") * (1.0f - blend) + ux * blend;
  const core::Vec3 rz = vector(vm, manager, "TurnRateZ") * (1.0f - blend) + uz * blend;
  const core::Vec3 x = norm_or_keep(a.x_axis + rx * t_it);
  const core::Vec3 z1 = norm_or_keep(a.z_axis + rz * t_it);
  // The x and z axes were eased independently and need not be perpendicular any more. Two cross
  // products rebuild the frame around x, which is kept exactly.
  const core::Vec3 y = norm_or_keep(core::vec_cross(z1, x));
  const core::Vec3 z = norm_or_keep(core::vec_cross(x, y));
  f.x_axis = x;
  f.y_axis = y;
  f.z_axis = z;
  // Stores the turn actually made after the axes were straightened, not the blended rate, as the
  // start for the next call.
  set_vector_property(vm, manager, "TurnRateX", (x - a.x_axis) * inv);
  set_vector_property(vm, manager, "TurnRateZ", (z - a.z_axis) * inv);
}

// The segment's speed and the progress-rate multiplier (steps 1 and 2 of a
// move): from the owner's IPSpeed, else the points' DesiredSpeed blend,
// else the ratio of the control offsets.
struct SegmentPace {
  float mult = 1;
};

// speed_limit is both input and output: it carries the speed of the previous pass in and the one
// for this pass out. Zero means no limit, which turns off the constant-speed correction and the
// final cap.
SegmentPace segment_pace(script::Vm& vm, ObjId owner, ObjId dest, float speed, float alpha, float& speed_limit) {
  bool control_rule = false;
  if (speed == 0) {
    if (const std::optional<ObjId> next = object_at(vm, dest, "Next")) {
      const float ds_dest = number(vm, dest, "DesiredSpeed");
      const float ds_next = number(vm, *next, "DesiredSpeed");
      if (ds_dest > 0) {
        // With speeds of 100 here and 300 at the next point, progress 0.25 gives 75 + 75 = 150.
        speed = ds_next > 0 ? ds_dest * (1.0f - alpha) + ds_next * alpha : ds_dest;
      } else if (ds_next > 0) {
        speed = core::vec_length(vector(vm, owner, "Velocity")) * (1.0f - alpha) + ds_next * alpha;
      } else {
        speed_limit = 0;
        control_rule = true;
      }
    } else {
      // The last point of a chain has nothing to blend with, so the speed of the previous pass is
      // kept; on the first pass that is 0.
      speed = speed_limit;
    }
  }
  if (!control_rule) {
    speed_limit = speed;
    if (speed > 0) {
      const float path_dist = number(vm, dest, "PathDist");
      // Speed over length is progress per second: 200 over a PathDist of 800 gives 0.25, so 0.1
      // seconds at rate 1 advances progress by 0.025.
      return {path_dist > 0 ? speed / path_dist : 1.0f};
    }
  }
  // Also reached when the speed is not positive. Offsets of length 100 at the start and 200 at the
  // end give a multiplier growing from 1 to 2 along the segment, 1.5 halfway.
  const core::Vec3 start_ctrl = vector(vm, dest, "StartControlPoint");
  if (!(core::vec_dot(start_ctrl, start_ctrl) > 0)) return {1.0f};
  const float ratio = core::vec_length(vector(vm, dest, "EndControlPoint")) / core::vec_length(start_ctrl);
  return {1.0f + (ratio - 1.0f) * alpha};
}

}  // namespace

float remaining_pause(script::Vm& vm, ObjId manager) { return number(vm, manager, "RemainingPause"); }

void tick_interpolation(script::Vm& vm, ObjId manager, float dt) {
  // Written this way round so that NaN is rejected too; the divisions by dt below depend on it.
  if (!(dt > 0)) return;
  const std::optional<ObjId> owner_ref = object_at(vm, manager, "Owner");
  if (!owner_ref || is_deleted(vm, *owner_ref)) {
    destroy_actor(vm, manager);
    return;
  }
  const ObjId owner = *owner_ref;
  const core::Vec3 start_location = vector(vm, owner, "Location");
  const core::Vec3 start_velocity = vector(vm, owner, "Velocity");
  InterpFrame f = frame_of(get_int_vector_property(vm, owner, "Rotation"), start_location);
  float rem = dt;
  float speed_limit = 0;

  for (int iteration = 0;; ++iteration) {
    // Read afresh on each pass, because the events of the previous one may have changed the rate
    // or stopped the interpolation.
    const Value& rate_value = property_ref(vm, manager, "PhysRate");
    if (!is_number(rate_value)) break;
    float rate = script::arg_float(rate_value);
    if (rate == 0 || !script::arg_bool(property_ref(vm, owner, "bInterpolating")) || rem <= 0 ||
        is_deleted(vm, manager) || iteration == kMaxInterpIterations) {
      break;
    }
    core::Vec3 before = vector(vm, owner, "Location");
    const float speed = number(vm, owner, "IPSpeed");
    std::optional<ObjId> dest = object_at(vm, manager, "Dest");
    const float alpha = number(vm, manager, "PhysAlpha");
    bool fwd = rate > 0;

    if (dest) {
      const float mult = segment_pace(vm, owner, *dest, speed, alpha, speed_limit).mult;
      const float step = mult * rate * rem;
      // raw stays unclamped, since the amount by which it passes 0 or 1 later tells how much time
      // is left over.
      float raw = alpha + step;
      set_property(vm, manager, "PhysAlpha", Value::of_float(std::clamp(raw, 0.0f, 1.0f)));
      float t_it = rem;
      if (raw > 1 && !(remaining_pause(vm, manager) > 0)) t_it = 1.0f - alpha;
      std::int64_t slot = script::arg_int(property_ref(vm, manager, "PauseNum"));
      bool pause_ended = false;

      if (remaining_pause(vm, manager) > 0) {
        set_property(vm, manager, "PhysAlpha", Value::of_float(0));
        const float left = remaining_pause(vm, manager) - rem;
        if (left < 0) {
          set_property(vm, manager, "RemainingPause", Value::of_float(0));
          rem = 0;
          // Ends the pass like a finished segment, so the script hears of it, but with no time
          // left for a further one.
          pause_ended = true;
        } else {
          set_property(vm, manager, "RemainingPause", Value::of_float(left));
        }
        const float start_pause = number(vm, manager, "StartPause");
        // A pause of no length has nothing left to run: it counts as done.
        const float progress =
            start_pause == 0 ? 1.0f : (start_pause - remaining_pause(vm, manager)) / start_pause;
        call_event(vm, manager, "UpdateCamera", {Value::of_float(progress)});
        // The event may have picked another Dest, changed the pause slot or destroyed the manager.
        dest = object_at(vm, manager, "Dest");
        if (!dest || is_deleted(vm, manager)) break;
        slot = script::arg_int(property_ref(vm, manager, "PauseNum"));
        if (const std::optional<ObjId> target = resolve_view_target(vm, *dest, slot)) {
          set_frame_axes(f, aim(vector(vm, *target, "Location") - vector(vm, owner, "Location")));
        }
        // During a pause the owner keeps its place and can only turn. A raw of 0 keeps the end
        // checks below from firing, and a limit of 0 keeps the final cap away.
        f.origin = vector(vm, owner, "Location");
        speed_limit = 0;
        raw = 0;
      } else {
        // The script gets the progress from before this step, although PhysAlpha already holds the
        // new one.
        call_event(vm, manager, "UpdateCamera", {Value::of_float(alpha)});
        dest = object_at(vm, manager, "Dest");
        if (!dest || is_deleted(vm, manager)) break;
        InterpFrame start;
        core::Vec3 ctrl;
        if (const std::optional<ObjId> prev = object_at(vm, *dest, "Prev")) {
          start = frame_of(get_int_vector_property(vm, *prev, "Rotation"), vector(vm, *prev, "Location"));
          ctrl = vector(vm, *prev, "StartControlPoint");
        } else {
          start = frame_of(get_int_vector_property(vm, *dest, "Rotation"), vector(vm, owner, "Location"));
        }
        // evaluate_path_frame overwrites the frame it is given, and the correction below may
        // evaluate again from the same start.
        InterpFrame scratch = start;
        f = evaluate_path_frame(vm, *dest, scratch, ctrl, number(vm, manager, "PhysAlpha"), slot);
        if (script::arg_bool(property_ref(vm, *dest, "bConstantSpeed")) && speed_limit > 0 &&
            number(vm, manager, "PhysAlpha") < 1 && !script::arg_bool(property_ref(vm, *dest, "bInstantNextPath"))) {
          const float actual = core::vec_length(f.origin - before) / t_it;
          if (std::fabs(actual - speed_limit) > kConstantSpeedTolerance * speed_limit) {
            // Shrinks or stretches the step once, by the ratio of wanted to measured speed. A step
            // of 0.025 that moved the owner at 250 against a limit of 200 becomes 0.02.
            raw = rate * t_it * mult * speed_limit / actual + alpha;
            const float clamped = std::clamp(raw, 0.0f, 1.0f);
            set_property(vm, manager, "PhysAlpha", Value::of_float(clamped));
            f = evaluate_path_frame(vm, *dest, start, ctrl, clamped, slot);
            if (raw > 1 && !(remaining_pause(vm, manager) > 0)) t_it = step - raw + 1.0f;
          }
        }
        if (script::arg_bool(property_ref(vm, *dest, "bFaceMoveDirection"))) {
          set_frame_axes(f, aim(f.origin - before));
        }
      }

      // With this flag set, evaluate_path_frame has already smoothed the rotation across
      // neighbouring points.
      if (!script::arg_bool(property_ref(vm, *dest, "bNewRotationSmoothing"))) {
        smooth_turn(vm, manager, owner, *dest, f, t_it);
      }
      const script::Rotator facing = frame_rotator(f);
      set_property(vm, owner, "Rotation", script::rotator_value(facing));
      set_vector_property(vm, owner, "Location", f.origin);
      move_actor_and_touch(vm, owner);

      rate = number(vm, manager, "PhysRate");
      fwd = rate > 0;
      bool finished = false;
      if (fwd && raw > 1) {
        // The share of the step beyond the end is the time left. From 0.9 to a raw 1.1 in 0.1
        // seconds, half the step lies past 1, so 0.05 seconds remain. Landing exactly on 1 does
        // not finish the segment.
        rem = rem * (raw - 1.0f) / (raw - alpha);
        set_property(vm, manager, "PhysAlpha", Value::of_float(0));
        finished = true;
      } else if (!fwd && raw < 0) {
        // The same going backwards: from 0.1 to a raw -0.3, three quarters of the time remain, and
        // the next segment is entered at its far end.
        rem = rem * -raw / (alpha - raw);
        set_property(vm, manager, "PhysAlpha", Value::of_float(1));
        finished = true;
      }
      if (!finished && !pause_ended) {
        // All time is spent, so the check at the top of the loop ends it on the next pass.
        rem = 0;
        continue;
      }
    } else {
      // Without a destination no step is taken, so no time is spent here:
      // the segment end's speed rule decides whether any is left.
      if (fwd && alpha > 1) set_property(vm, manager, "PhysAlpha", Value::of_float(0));
      if (!fwd && alpha < 0) set_property(vm, manager, "PhysAlpha", Value::of_float(1));
    }

    // The segment's end: the script picks what comes next.
    if (const std::optional<ObjId> ended = object_at(vm, manager, "Dest")) {
      call_event(vm, *ended, "InterpolateEnd", {Value::of_object(manager), Value::of_bool(fwd)});
    } else {
      call_event(vm, manager, "FinishedInterpolation", {Value::none_object()});
    }
    if (script::arg_bool(property_ref(vm, manager, "bInstantMove"))) {
      set_property(vm, manager, "bInstantMove", Value::of_bool(false));
      // Measures from the new place, so a jump made by the script does not show up as speed.
      before = vector(vm, owner, "Location");
    }
    const core::Vec3 v = divided(vector(vm, owner, "Location") - before, dt);
    set_vector_property(vm, owner, "Velocity", v);
    // Leftover time is used only while the owner is slower than the limit. A limit of 0 therefore
    // ends the step here.
    if (!(speed_limit > core::vec_length(v))) rem = 0;
  }

  core::Vec3 end_location = vector(vm, owner, "Location");
  // Every way out of the loop comes through here, so an owner that has not moved ends with zero
  // Velocity.
  core::Vec3 v = divided(end_location - start_location, dt);
  const float moved_speed = core::vec_length(v);
  if (speed_limit > 0 && moved_speed > kEndSpeedCap * speed_limit) {
    const core::Vec3 d = end_location - start_location;
    // Shortens the step along its straight line. At a limit of 200, 30 units in 0.1 seconds is a
    // speed of 300, above the cap of 210, so the owner is put back to 20 units from its start.
    end_location = start_location + divided(d * speed_limit, moved_speed);
    set_vector_property(vm, owner, "Location", end_location);
    move_actor_and_touch(vm, owner);
    v = divided(end_location - start_location, dt);
  }
  set_vector_property(vm, owner, "Velocity", v);
  set_vector_property(vm, owner, "Acceleration", divided(v - start_velocity, dt));
}

}  // namespace qv7::world
