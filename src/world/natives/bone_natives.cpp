// The animation natives that work on bones: hanging actors on them, reading
// where they are and turning them over the animation.

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "anim/skeleton.h"
#include "core/text.h"
#include "script/native_args.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/anim/anim_tick.h"
#include "world/anim/attachments.h"
#include "world/anim/bone_world_matrix.h"
#include "world/anim/idle_pose.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/anim_native_support.h"
#include "world/natives/anim_natives.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::ObjId;
using script::Value;

constexpr std::size_t kBoneNameArg = 1;  // AttachToBone's bone
// SetBoneRotation reads its arguments at 0, 1 and 3; whatever stands at 2 is never looked at.
constexpr std::size_t kBoneRotationArg = 1;
constexpr std::size_t kBoneAlphaArg = 3;

// Whether the actor's mesh has a bone of that (lower-cased) name.
bool mesh_has_bone(script::Vm& vm, ObjId actor, const std::string& bone) {
  // An actor without a mesh, and a mesh that yields no idle pose, count as having no bone at all,
  // so attaching to either is refused.
  const std::optional<ObjId> mesh = property_object(vm, actor, "Mesh");
  if (!mesh) return false;
  const std::shared_ptr<const IdlePoseMesh> pose = idle_pose_mesh(vm, *mesh);
  return pose && anim::name_eq_ci(pose->instance.bone_names, bone).has_value();
}

// The matrix is indexed by column first: columns 0 to 2 hold the axes and column 3 the
// translation.
core::Vec3 bone_matrix_column(const core::Mat4& m, std::size_t column) {
  return {m[column][0], m[column][1], m[column][2]};
}

// A Coords struct: Origin, then the three axes at unit length.
Value coords_value(const core::Mat4& m) {
  // The members carry no names, so their order is the struct's layout: the origin has to go in
  // first, then axes 0, 1 and 2.
  std::vector<Value> members;
  members.push_back(script::vector_value(bone_matrix_column(m, 3)));
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Scale in the matrix is dropped here, and an axis of no length becomes the zero vector.
    members.push_back(script::vector_value(normalize_or_zero(bone_matrix_column(m, axis))));
  }
  return Value::of_struct(std::move(members));
}

}  // namespace

// Hangs the first argument on a bone of the calling actor. Both checks run before the first write,
// so a refused call leaves the properties and the attachment map as they were.
NativeResult native_attach_to_bone(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> attached = existing_object(vm, script::object_arg(args, 0));
  if (!self || !attached || args.size() <= kBoneNameArg) return Value::of_bool(false);
  const script::Name given = script::arg_name(args[kBoneNameArg]);
  // The lower-cased text serves the lookup and the attachment record, while the AttachmentBone
  // property keeps the name as the script gave it.
  const std::string bone = core::ascii_lower(vm.db.name_text_or_bad(given));
  // Refuses an attachment that would make the chain circular, such as hanging A on B while B
  // already hangs on A.
  if (!attachment_closes_loop(world_of(vm).anim.bone_attachments, *self, *attached) &&
      mesh_has_bone(vm, *self, bone)) {
    set_property(vm, *attached, "Base", Value::of_object(self));
    world_of(vm).base_targets.insert(*self);
    set_property(vm, *attached, "AttachmentBone", Value::of_name(given));
    // The map is keyed by the attached actor, so an actor hangs on one bone at a time and a second
    // call replaces the first.
    world_of(vm).anim.bone_attachments.insert_or_assign(*attached, BoneAttachment{*self, vm.db.intern_name(bone)});
    // Has to come after the record is stored, so that this pass already covers the new attachment.
    update_attachments(vm);
    return Value::of_bool(true);
  }
  // A loop and a missing bone both end up here and give the same trace text.
  if (anim_trace_on()) {
    anim_trace(fmt::format("anim: AttachToBone {} failed on {} with mesh {}\n", bone, script::debug_text(*self),
                           optional_object_name(vm, property_object(vm, *self, "Mesh"))));
  }
  return Value::of_bool(false);
}

NativeResult native_detach_from_bone(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> attached = existing_object(vm, script::object_arg(args, 0));
  // The erase doubles as the test: an actor with no record answers false and keeps its Base, which
  // may have been set by other means. The calling object is not consulted.
  if (!attached || world_of(vm).anim.bone_attachments.erase(*attached) == 0) return Value::of_bool(false);
  set_property(vm, *attached, "Base", Value::none_object());
  set_property(vm, *attached, "AttachmentBone", Value::of_name(script::kNoneName));
  return Value::of_bool(true);
}

NativeResult native_get_bone_coords(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return coords_value(core::kMat4Identity);
  const core::Mat4 placed = actor_bone_transform(vm, *self);
  // An unknown bone falls back to the actor's own placement, unlike GetBoneRotation, which answers
  // a zero rotator for it.
  return coords_value(bone_world_matrix(vm, *self, anim_name_arg_text(vm, args, 0), placed).value_or(placed));
}

NativeResult native_get_bone_rotation(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value::rotator(0, 0, 0);
  const std::optional<core::Mat4> bone =
      bone_world_matrix(vm, *self, anim_name_arg_text(vm, args, 0), actor_bone_transform(vm, *self));
  if (!bone) return Value::rotator(0, 0, 0);
  const anim::Rotator rotation = anim::matrix_to_rotator(*bone);
  return Value::rotator(rotation.pitch, rotation.yaw, rotation.roll);
}

// Keeps at most one turn per bone: the earlier one is removed first, then the new one is added if
// it has any effect. A zero rotation or an alpha of 0 is therefore how a script clears a turn.
NativeResult native_set_bone_rotation(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self || args.empty()) return Value();
  anim::BoneRotationOverride turn;
  turn.bone = core::ascii_lower(anim_name_arg_text(vm, args, 0));
  const script::Rotator r = script::rotator_arg(args, kBoneRotationArg);
  turn.pitch = r.pitch;
  turn.yaw = r.yaw;
  turn.roll = r.roll;
  turn.alpha = args.size() > kBoneAlphaArg && !args[kBoneAlphaArg].is(script::ValueTag::Empty)
                   ? script::arg_float(args[kBoneAlphaArg])
                   : 1.0f;
  // The index creates the actor's animation state if there is none yet, even for a call that only
  // clears.
  std::vector<anim::BoneRotationOverride>& turns = world_of(vm).anim.states[*self].bone_rotations;
  // Removing before the limit check lets a bone that is already turned be turned again when the
  // list is full, since its own entry has just made room.
  std::erase_if(turns, [&](const anim::BoneRotationOverride& t) { return t.bone == turn.bone; });
  // Written as a negated test so that a NaN alpha also counts as no turn.
  if (!(turn.alpha > 0.0f && (turn.pitch != 0 || turn.yaw != 0 || turn.roll != 0))) return Value();
  if (turns.size() >= kMaxBoneRotations) {
    script::push_script_log(vm, fmt::format("SetBoneRotation refused: {} bones turned (limit {})", turns.size(),
                                            kMaxBoneRotations));
    return Value();
  }
  turns.push_back(std::move(turn));
  return Value();
}

}  // namespace qv7::world
