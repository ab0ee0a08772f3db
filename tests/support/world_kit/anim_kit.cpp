/*
 * Builds a world whose actors can play skeletal animations, together with the package of stick
 * figures they use. sticks_package writes the meshes and animations into bytes, add_sticks_package
 * mounts them as a file of the kit, and anim_kit_parts declares the properties, events and natives
 * around them. Once the world is built, sticks_object finds an export by name and add_stick_actor
 * puts such a mesh on a new actor. The package name constant links the mounted file to the later
 * load.
 */
#include "support/world_kit/anim_kit.h"

#include <cmath>
#include <fmt/format.h>

#include "core/fatal.h"
#include "package/package.h"
#include "package/set.h"
#include "support/anim_package.h"

namespace qv7::testing {

using script::ObjId;
using T = PropertyType;

namespace {

// A track of one key.
assets::AnimTrack one_key(core::Vec3 position, assets::Vec4 rotation = {0, 0, 0, 1}) {
  // With a single key at time 0 the bone holds one pose for the whole move. The default rotation
  // is the identity quaternion, with w last.
  assets::AnimTrack t;
  t.times = {0.0f};
  t.positions = {position};
  t.rotations = {rotation};
  return t;
}

assets::AnimMove move_of(std::vector<assets::AnimTrack> tracks, float track_time = 1.0f) {
  assets::AnimMove m;
  m.track_time = track_time;
  m.tracks = std::move(tracks);
  return m;
}

assets::SkeletalMeshData stick_mesh(AnimPackageWriter& w, bool with_points) {
  assets::SkeletalMeshData mesh;
  mesh.body.scale = {2, 2, 2};
  // Each bone names its parent by index, and -1 marks the root. Positions are relative to the
  // parent, so Head rests at 10 + 5 = 15, where point 2 lies.
  mesh.ref_bones = {ref_bone(w, "Root", {0, 0, 0}, -1), ref_bone(w, "Spine", {0, 0, 10}, 0),
                    ref_bone(w, "Head", {0, 0, 5}, 1)};
  if (with_points) {
    mesh.points = {{0, 0, -4}, {0, 0, 10}, {0, 0, 15}, {0, 0, 0}};
    // An influence is a weight, a point and a bone. Point 3 hangs on bone 0 like point 0, so Root
    // moves two points and the others one each.
    mesh.influences = {{1.0f, 0, 0}, {1.0f, 1, 1}, {1.0f, 2, 2}, {1.0f, 3, 0}};
  }
  return mesh;
}

ByteVec sticks_package() {
  AnimPackageWriter w;
  // A quaternion holds the sine and cosine of half the angle: 30 degrees about z gives sin 15° =
  // 0.259 and cos 15° = 0.966.
  const float half = std::sin(30.0f * 3.14159265f / 360.0f);
  const float whole = std::cos(30.0f * 3.14159265f / 360.0f);

  assets::MeshAnimationData stick;
  // The bones differ from the mesh's on purpose of coverage: Tail has no bone in the mesh, and the
  // mesh's Head has no track here. Pairing by index would wrongly join the two.
  stick.bones = {anim_bone(w, "Root"), anim_bone(w, "Spine"), anim_bone(w, "Tail")};
  assets::AnimTrack walk_root;
  // Root rises from z 0 to 2 between its two keys, and the second key lies halfway through the
  // move's track time of 1.
  walk_root.times = {0.0f, 0.5f};
  walk_root.positions = {{0, 0, 0}, {0, 0, 2}};
  walk_root.rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
  // Moves and sequences run in parallel, so the first move belongs to Idle and the last to
  // PickupItem. Each move lists its tracks in the order of the bones above. Distinct root
  // positions, such as x = 10 for Wave and 20 for Slow, show which sequence set a pose.
  stick.moves = {
      move_of({one_key({0, 0, -21}), one_key({0, 0, 10}), one_key({0, 0, 1})}),
      move_of({walk_root, one_key({0, 0, 10}, {0, 0, half, whole}), one_key({0, 0, 1})}),
      move_of({one_key({10, 0, 0}), one_key({0, 0, 10}), one_key({0, 0, 1})}),
      move_of({one_key({20, 0, 0}), one_key({0, 0, 10}), one_key({0, 0, 1})}),
      move_of({one_key({30, 0, 0}), one_key({0, 0, 40}), one_key({0, 0, 1})}),
  };
  stick.sequences = {anim_sequence(w, "Idle", 1, 1), anim_sequence(w, "Walk", 30, 30),
                     anim_sequence(w, "Wave", 10, 10), anim_sequence(w, "Slow", 10, 0.5f),
                     anim_sequence(w, "PickupItem", 20, 20)};
  const ObjRef stick_anim = w.add_animation("StickAnim", stick);

  assets::MeshAnimationData plain;
  plain.bones = {anim_bone(w, "Root"), anim_bone(w, "Spine")};
  // Walk exists in both animations, but here its root is at x = 7, so a pose tells which animation
  // the name was looked up in.
  plain.moves = {move_of({one_key({7, 0, 0}), one_key({0, 0, 10})}), move_of({one_key({8, 0, 0}), one_key({0, 0, 10})})};
  plain.sequences = {anim_sequence(w, "Walk", 10, 10), anim_sequence(w, "Frozen", 5, 0)};
  const ObjRef plain_anim = w.add_animation("PlainAnim", plain);
  const ObjRef husk = w.add_husk("MeshAnimation", "Husk");

  // The meshes that follow vary one thing each: Bare has no points, Odd refers to a mesh where an
  // animation belongs, Lost refers to the husk, and Loose has no animation at all. Odd needs the
  // reference returned here, so Stick must be added first.
  const ObjRef stick_ref = w.add_skeletal_mesh("Stick", stick_mesh(w, true), stick_anim);
  w.add_skeletal_mesh("Plain", stick_mesh(w, true), plain_anim);
  w.add_skeletal_mesh("Bare", stick_mesh(w, false), stick_anim);
  w.add_skeletal_mesh("Odd", stick_mesh(w, true), stick_ref);
  w.add_skeletal_mesh("Lost", stick_mesh(w, true), husk);
  w.add_skeletal_mesh("Loose", stick_mesh(w, true), 0);
  assets::SkeletalMeshData pin;
  pin.body.scale = {1, 1, 1};
  // Three different coordinates make a swapped or dropped axis visible.
  pin.ref_bones = {ref_bone(w, "Root", {1, 2, 3}, -1)};
  pin.points = {{0, 0, 0}};
  pin.influences = {{1.0f, 0, 0}};
  w.add_skeletal_mesh("Pin", pin, 0);
  return w.build();
}

}  // namespace

// Starts from a plain WorldKit, not from the actor kit, so it declares the few shared properties,
// such as Base and Controller, itself.
AnimKit anim_kit_parts() {
  AnimKit parts;
  WorldKit& kit = parts.kit;
  const ObjRef actor = kit.actor;
  kit.add_property(actor, kit_field("AnimSequence", T::Name));
  kit.add_property(actor, kit_field("AnimFrame", T::Float));
  kit.add_property(actor, kit_field("AnimRate", T::Float));
  kit.add_property(actor, kit_field("Controller", T::Object, actor));
  kit.add_property(actor, kit_field("DrawScale3D", T::Struct, kit.vector));
  kit.add_property(actor, kit_field("Base", T::Object, actor));
  kit.add_property(actor, kit_field("AttachmentBone", T::Name));
  kit.add_property(actor, kit_field("RelativeLocation", T::Struct, kit.vector));
  kit.add_property(actor, kit_field("RelativeRotation", T::Struct, kit.rotator));
  for (const char* vector : {"Velocity", "Acceleration"}) kit.add_property(actor, kit_field(vector, T::Struct, kit.vector));
  kit.add_event(actor, "AnimEnd", {param("Channel", T::Int)});
  kit.add_event(actor, "Footstep");
  kit.add_event(actor, "PickupGrab");
  // The natives state code calls.
  kit.add_function(actor, {.name = "PlayAnim",
                           .flags = func_flag::kNative,
                           .params = {param("Sequence", T::Name), param("Rate", T::Float),
                                      param("TweenTime", T::Float), param("Channel", T::Int)},
                           .return_type = ret(T::Bool)});
  kit.add_function(actor, {.name = "FinishAnim", .flags = func_flag::kNative, .params = {param("Channel", T::Int)}});
  parts.controller = kit.add_class({.name = "Controller"});
  parts.ai_controller = kit.add_class({.name = "AIController", .super = parts.controller});
  // AIController has an AnimEnd of its own beside Actor's, while a plain Controller has only the
  // inherited one.
  kit.add_event(parts.ai_controller, "AnimEnd", {param("Channel", T::Int)});
  kit.add_class({.name = "TreasureChest"});
  const ObjRef pawn = kit.add_class({.name = "Pawn"});
  for (const char* flag : {"bIsCrouched", "bIsWalking"}) kit.add_property(pawn, kit_field(flag, T::Bool));
  for (const char* number : {"GroundSpeed", "WalkingPct"}) kit.add_property(pawn, kit_field(number, T::Float));
  add_locomotion_properties(kit, pawn);
  // Added only now because class_ref looks the class up by name, and Pawn has to exist by then.
  kit.add_property(parts.controller, kit_field("Pawn", T::Object, kit.class_ref("Pawn")));
  add_sticks_package(kit);
  return parts;
}

// Kept apart from anim_kit_parts so that another kit can add the same set to its own pawn class.
// GroundSpeed and WalkingPct are not part of it.
void add_locomotion_properties(WorldKit& kit, ObjRef pawn) {
  for (const char* flag : {"bPhysicsAnimUpdate", "bTearOff"}) kit.add_property(pawn, kit_field(flag, T::Bool));
  for (const char* number :
       {"BlendChangeTime", "MovementBlendStartTime", "ForwardStrafeBias", "BackwardStrafeBias", "BaseMovementRate"}) {
    kit.add_property(pawn, kit_field(number, T::Float));
  }
  PropertySpec moves = kit_field("MovementAnims", T::Name);
  // A fixed array of four names in one property, unlike a dynamic array, which would need an inner
  // property.
  moves.array_dim = 4;
  kit.add_property(pawn, moves);
  kit.add_property(pawn, kit_field("TurnLeftAnim", T::Name));
  kit.add_property(pawn, kit_field("TurnRightAnim", T::Name));
  kit.add_property(pawn, kit_field("ConstantAcceleration", T::Struct, kit.vector));
  for (const char* event : {"ChangeAnimation", "PlayJump", "PlayFalling"}) kit.add_event(pawn, event);
  kit.add_event(pawn, "PlayLandingAnimation", {param("ImpactVel", T::Float)});
}

void add_sticks_package(WorldKit& kit) {
  kit.add_file(fmt::format("Animations/{}.ukx", kSticksPackage), sticks_package());
}

KitWorld anim_kit() { return anim_kit_parts().kit.build(); }

// Works only in a world whose kit had the sticks package added. A failed load or an unknown name
// goes to fatal with a message, and the dereferences after those checks rely on fatal not
// returning.
ObjId sticks_object(KitWorld& w, std::string_view name) {
  const package::PResult<package::SharedPackage> sticks = package::package_set_load(w.packages(), kSticksPackage);
  if (!sticks.ok()) core::fatal("anim kit: the sticks package does not load");
  const std::optional<std::size_t> index = package::find_export_by_path(**sticks, name);
  if (!index) core::fatal(fmt::format("anim kit: no export {}", name));
  return w.vm().db.object_for_export(**sticks, *index);
}

// The mesh is looked up in the sticks package by its bare export name, such as "Stick" or "Pin".
// No animation is started.
ObjId add_stick_actor(KitWorld& w, std::string_view class_name, std::string_view name, std::string_view mesh) {
  const ObjId actor = w.add_actor(class_name, name);
  w.set(actor, "Mesh", script::Value::of_object(sticks_object(w, mesh)));
  return actor;
}

}  // namespace qv7::testing
