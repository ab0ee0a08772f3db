#include "world/anim/attachments.h"

#include <algorithm>
#include <cmath>

#include "anim/skeleton.h"
#include "core/text.h"
#include "script/name_table.h"
#include "script/vm.h"
#include "world/anim/anim_tick.h"
#include "world/anim/bone_world_matrix.h"
#include "world/anim/idle_pose.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;

namespace {

bool attachment_actor_gone(const script::Vm& vm, ObjId id) {
  return id.index >= vm.db.objects.size() || vm.db.objects.at(id).destroyed;
}

bool mat4_all_finite(const core::Mat4& m) {
  for (const auto& column : m) {
    for (const float v : column) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

core::Vec3 column_xyz(const core::Mat4& m, std::size_t column) {
  return {m[column][0], m[column][1], m[column][2]};
}

// Puts the actor on the bone: its RelativeLocation along the bone's unit
// axes (unscaled: neither the bone's, the mesh's nor the base's scale
// applies) and its RelativeRotation's axes turned into the bone's frame.
// A place that is not finite leaves the actor where it is.
void place_on_bone(script::Vm& vm, ObjId attached, const core::Mat4& bone) {
  const core::Vec3 x = normalize_or_zero(column_xyz(bone, 0));
  const core::Vec3 y = normalize_or_zero(column_xyz(bone, 1));
  const core::Vec3 z = normalize_or_zero(column_xyz(bone, 2));
  const core::Vec3 offset = get_float_vector_property(vm, attached, "RelativeLocation");
  const script::Rotator turn = get_int_vector_property(vm, attached, "RelativeRotation");
  const core::Vec3 location = column_xyz(bone, 3) + x * offset.x + y * offset.y + z * offset.z;
  if (!core::vec_is_finite(location)) return;

  const core::Mat3 axes = core::rotator_to_matrix3(turn.pitch, turn.yaw, turn.roll);
  core::Mat4 placed{};
  for (std::size_t i = 0; i < 3; ++i) {
    const core::Vec3 axis = x * axes[i][0] + y * axes[i][1] + z * axes[i][2];
    placed[i] = {axis.x, axis.y, axis.z, 0.0f};
  }
  placed[3] = {location.x, location.y, location.z, 1.0f};
  const anim::Rotator rotation = anim::matrix_to_rotator(placed);
  set_property(vm, attached, "Location", script::Value::vector(location.x, location.y, location.z));
  set_property(vm, attached, "Rotation", script::Value::rotator(rotation.pitch, rotation.yaw, rotation.roll));
}

}  // namespace

std::vector<AttachmentEntry> collect_attachment_names(const AnimRegistry::ByObject<BoneAttachment>& table,
                                                      const script::NameTable& names) {
  std::vector<AttachmentEntry> entries;
  entries.reserve(table.size());
  for (const auto& [attached, attachment] : table) {
    // The Name is the lower-cased text interned, but names match in any
    // letter case, so its table text may be spelt otherwise.
    entries.push_back({attached, attachment.base, core::ascii_lower(names.text_or_bad(attachment.bone))});
  }
  std::sort(entries.begin(), entries.end(),
            [](const AttachmentEntry& a, const AttachmentEntry& b) { return a.attached.index < b.attached.index; });
  return entries;
}

std::vector<AttachmentEntry> collect_attachment_names(script::Vm& vm) {
  return collect_attachment_names(world_of(vm).anim.bone_attachments, vm.db.names);
}

bool attachment_closes_loop(const AnimRegistry::ByObject<BoneAttachment>& table, ObjId base, ObjId attached) {
  std::optional<ObjId> link = base;
  // Every link is an entry of the table, so a walk longer than the table
  // is going round a loop that does not pass through `attached`.
  for (std::size_t step = 0; step <= table.size() && link; ++step) {
    if (*link == attached) return true;
    const auto up = table.find(*link);
    link = up == table.end() ? std::nullopt : std::optional<ObjId>(up->second.base);
  }
  return false;
}

void update_attachments(script::Vm& vm) {
  for (const AttachmentEntry& entry : collect_attachment_names(vm)) {
    if (attachment_actor_gone(vm, entry.attached) || attachment_actor_gone(vm, entry.base)) {
      world_of(vm).anim.bone_attachments.erase(entry.attached);
      continue;
    }
    const std::optional<core::Mat4> bone =
        bone_world_matrix(vm, entry.base, entry.bone, actor_bone_transform(vm, entry.base));
    // A bone the pose lacks (for now), or one whose matrix is not finite:
    // the actor stays where it is this tick and keeps its entry.
    if (!bone || !mat4_all_finite(*bone)) continue;
    place_on_bone(vm, entry.attached, *bone);
  }
}

}  // namespace qv7::world
