// Actors on bones: the bone natives, the placement each tick and the bone
// positions. The stick figure's mesh is scaled by 2 and stands in its
// reference pose: Root at its origin, Spine 10 above, Head 15 above (20
// and 30 after the mesh's scale).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "anim_fixture.h"
#include "support/vec3_near.h"
#include "support/world_kit/event_recorder.h"
#include "world/anim/attachments.h"
#include "world/anim/bone_positions.h"
#include "world/anim/idle_pose.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;

// Rotations count 65536 units to a full turn, so 16384 is 90 degrees and half of it 45.
constexpr std::int32_t kBoneQuarterTurn = 16384;

Vec3 attached_location(StickWorld& s, ObjId a) { return script::arg_vector(s.w.get(a, "Location")); }
script::Rotator attached_rotation(StickWorld& s, ObjId a) { return script::arg_rotator(s.w.get(a, "Rotation")); }

// The default tolerance leaves room for the rounding of the sines, cosines and scales multiplied
// into a bone's place.
void expect_bone_near(Vec3 a, Vec3 b, const char* what, float tolerance = 1e-4f) {
  testing::expect_vec3_near(a, b, tolerance, what);
}

// The parent is the caller and the child the first argument, as a script would call it on the
// base. Any answer but a true Bool counts as a refusal.
bool attach_on_bone(StickWorld& s, ObjId parent, ObjId child, std::string_view on) {
  return s.shown(s.answer("Actor.AttachToBone", parent, {Value::of_object(child), s.name_value(on)})) == "Bool(true)";
}

TEST(AttachToBone, AttachesPlacesAndRefuses) {
  // Tracing is on because the refusals are checked through the lines they write.
  AnimSwitches switches(true);
  StickWorld s;
  s.w.set(s.actor, "Location", Value::vector(100, 0, 0));
  const ObjId prop = s.w.add_actor("Actor", "Prop");
  const ObjId other = s.w.add_actor("Actor", "Other");
  const ObjId bare = s.w.add_actor("Actor", "Bare");
  const ObjId child = qv7::testing::add_stick_actor(s.w, "Actor", "Child");

  ASSERT_TRUE(attach_on_bone(s, s.actor, prop, "SPINE"));
  // A copy of the entry, since attaching the same actor again below replaces the one in the map.
  const BoneAttachment entry = s.w.world().anim.bone_attachments.at(prop);
  EXPECT_EQ(entry.base, s.actor);
  EXPECT_EQ(entry.bone, s.name("spine"));
  EXPECT_EQ(s.shown(s.w.get(prop, "Base")), s.shown(Value::of_object(s.actor)));
  EXPECT_TRUE(script::values_equal(s.w.get(prop, "AttachmentBone"), s.name_value("SPINE")));
  // The base is also entered in the world's base_targets, so code that keeps attachments has to
  // keep both records in step.
  EXPECT_TRUE(s.w.world().base_targets.contains(s.actor));
  // Spine is 10 up, doubled by the mesh's scale to 20, and added to the actor's place. No tick is
  // needed first.
  expect_bone_near(attached_location(s, prop), {100, 0, 20}, "placed at once");
  // Again on another bone: the entry is replaced.
  ASSERT_TRUE(attach_on_bone(s, s.actor, prop, "head"));
  // One entry for prop, not two: the map is keyed by the attached actor, so each actor hangs from
  // one bone at a time.
  EXPECT_EQ(collect_attachment_names(s.vm()), (std::vector<AttachmentEntry>{{prop, s.actor, "head"}}));
  expect_bone_near(attached_location(s, prop), {100, 0, 30}, "on the head");

  // Failures change nothing and say so.
  ASSERT_TRUE(attach_on_bone(s, s.actor, child, "Head"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(attach_on_bone(s, s.actor, other, "Tail"));    // a bone the mesh lacks
  EXPECT_FALSE(attach_on_bone(s, bare, other, "Spine"));      // no mesh
  EXPECT_FALSE(attach_on_bone(s, s.actor, s.actor, "Spine"));  // on itself
  // Child already hangs from the actor, so this would close a loop in which neither could be
  // placed first.
  EXPECT_FALSE(attach_on_bone(s, child, s.actor, "Spine"));    // on what hangs from it
  // Succeeds in between the refusals and must write no line, which the exact text below also
  // checks. It builds the chain used by the next call.
  EXPECT_TRUE(attach_on_bone(s, child, other, "Spine"));
  EXPECT_FALSE(attach_on_bone(s, other, s.actor, "Root"));    // other hangs from child, child from the actor
  const std::string actor_text = s.actor_text();
  const std::string bare_text = "ObjId(" + std::to_string(bare.index) + ")";
  const std::string child_text = "ObjId(" + std::to_string(child.index) + ")";
  const std::string other_text = "ObjId(" + std::to_string(other.index) + ")";
  // The bone appears in lower case although the calls wrote capitals, and an actor without a mesh
  // is shown with None.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "anim: AttachToBone tail failed on " + actor_text + " with mesh Some(\"Sticks.Stick\")\n"
            "anim: AttachToBone spine failed on " + bare_text + " with mesh None\n"
            "anim: AttachToBone spine failed on " + actor_text + " with mesh Some(\"Sticks.Stick\")\n"
            "anim: AttachToBone spine failed on " + child_text + " with mesh Some(\"Sticks.Stick\")\n"
            "anim: AttachToBone root failed on " + other_text + " with mesh None\n");
  // The three that succeeded are prop, child and other; the refused calls left no entry.
  EXPECT_EQ(s.w.world().anim.bone_attachments.size(), 3u);
  EXPECT_EQ(s.shown(s.w.get(s.actor, "Base")), "Object(None)");
  // No attachment, or no caller: false without a line.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(s.shown(s.on_actor("Actor.AttachToBone", {Value::none_object(), s.name_value("Spine")})), "Bool(false)");
  // Without a caller there is no base to hang prop from. Its attachment to the actor must survive
  // this, as the count of trace lines and the answer show no second attempt.
  EXPECT_EQ(s.shown(s.answer("Actor.AttachToBone", std::nullopt, {Value::of_object(prop), s.name_value("Spine")})),
            "Bool(false)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.AttachToBone", {Value::of_object(prop)})), "Bool(false)");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Detaching depends on the attached actor passed as the argument, not on who calls.
TEST(DetachFromBone, AnyCallerDetachesWhatHangs) {
  AnimSwitches switches;
  StickWorld s;
  const ObjId prop = s.w.add_actor("Actor", "Prop");
  const ObjId loose = s.w.add_actor("Actor", "Loose");
  ASSERT_TRUE(attach_on_bone(s, s.actor, prop, "Spine"));
  EXPECT_EQ(s.shown(s.answer("Actor.DetachFromBone", std::nullopt, {Value::of_object(prop)})), "Bool(true)");
  EXPECT_EQ(s.shown(s.w.get(prop, "Base")), "Object(None)");
  EXPECT_EQ(s.shown(s.w.get(prop, "AttachmentBone")), "'None'");
  EXPECT_TRUE(s.w.world().anim.bone_attachments.empty());
  // Detaching leaves the former base in base_targets, so being in there does not prove that
  // something still hangs from the actor.
  EXPECT_TRUE(s.w.world().base_targets.contains(s.actor));
  // Not on a bone: false, and its plain Base stays.
  s.w.set(loose, "Base", Value::of_object(s.actor));
  // A Base set as a plain property has no bone entry. The native must look for the entry before
  // clearing anything, or it would cut this link.
  EXPECT_EQ(s.shown(s.answer("Actor.DetachFromBone", loose, {Value::of_object(loose)})), "Bool(false)");
  EXPECT_EQ(s.shown(s.w.get(loose, "Base")), s.shown(Value::of_object(s.actor)));
  EXPECT_EQ(s.shown(s.on_actor("Actor.DetachFromBone")), "Bool(false)");
}

// The actor is moved, turned by 45 degrees and scaled by 3, so each part of the bone's place can
// be told apart in the results.
TEST(BoneNatives, CoordsAndRotation) {
  AnimSwitches switches;
  StickWorld s;
  s.w.set(s.actor, "Location", Value::vector(5, 6, 7));
  s.w.set(s.actor, "Rotation", Value::rotator(0, kBoneQuarterTurn / 2, 0));
  s.w.set(s.actor, "DrawScale", Value::of_float(3));
  // Sine and cosine of 45 degrees, about 0.707, which make up the turned x and y axes.
  const float r = std::sqrt(0.5f);
  const auto coords = [&](std::optional<ObjId> caller, std::vector<Value> args) {
    const Value c = s.answer("Actor.GetBoneCoords", caller, std::move(args));
    // An EXPECT, because an ASSERT returns without a value and cannot be used in a lambda that
    // returns one. The loop below checks the count again so that a short struct is not read past
    // its end.
    EXPECT_EQ(c.member_count(), 4u);
    std::array<Vec3, 4> out{};
    for (std::size_t i = 0; i < 4 && i < c.member_count(); ++i) out[i] = script::arg_vector(c.member(i));
    return out;
  };
  // The head: 15 up, times the mesh's 2 and the actor's 3; unit axes.
  std::array<Vec3, 4> head = coords(s.actor, {s.name_value("HEAD")});
  // The height is 7 + 15 * 2 * 3 = 97. The turn is about the vertical axis and leaves a point
  // straight above the actor where it is.
  expect_bone_near(head[0], {5, 6, 97}, "head origin");
  // The scales move the origin but must not stretch the axes, which stay one unit long.
  expect_bone_near(head[1], {r, r, 0}, "head x");
  expect_bone_near(head[2], {-r, r, 0}, "head y");
  expect_bone_near(head[3], {0, 0, 1}, "head z");
  // A bone the pose lacks: the actor's own origin and axes.
  std::array<Vec3, 4> own = coords(s.actor, {s.name_value("Tail")});
  expect_bone_near(own[0], {5, 6, 7}, "own origin");
  expect_bone_near(own[1], {r, r, 0}, "own x");
  // No actor: identity axes at the origin.
  std::array<Vec3, 4> none = coords(std::nullopt, {s.name_value("Head")});
  expect_bone_near(none[0], {0, 0, 0}, "no actor origin");
  expect_bone_near(none[1], {1, 0, 0}, "no actor x");
  expect_bone_near(none[2], {0, 1, 0}, "no actor y");
  expect_bone_near(none[3], {0, 0, 1}, "no actor z");

  // The bone itself is not turned in the reference pose, so the result is the actor's own 8192.
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetBoneRotation", {s.name_value("spine")})), "Struct(Int(0), Int(8192), Int(0))");
  // For an unknown bone the rotation is zero, whereas GetBoneCoords falls back to the actor's own
  // axes.
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetBoneRotation", {s.name_value("Tail")})), "Struct(Int(0), Int(0), Int(0))");
}

// The list is kept in the order of the last change: an override for a bone already there is taken
// out and added at the end. A zero rotation, a zero alpha, or an argument that holds no rotation
// just takes it out.
TEST(BoneNatives, SetBoneRotation) {
  AnimSwitches switches;
  using Override = anim::BoneRotationOverride;
  const struct {
    const char* what;
    // An Empty first argument is a placeholder for the name SPINE, which can be made only once the
    // world of the case exists.
    std::vector<Value> args;
    std::vector<Override> after;  // over an earlier {"spine", 1, 2, 3, 1} and {"head", 4, 5, 6, 1}
  } cases[] = {
      {"a new one at the end", {Value::of_name(script::kNoneName), Value::rotator(7, 8, 9)},
       {{"spine", 1, 2, 3, 1}, {"head", 4, 5, 6, 1}, {"none", 7, 8, 9, 1}}},
      {"replaced, moved to the end", {Value(), Value::rotator(0, 100, 0), Value(), Value::of_float(0.5f)},
       {{"head", 4, 5, 6, 1}, {"spine", 0, 100, 0, 0.5f}}},
      {"zero rotation removes", {Value(), Value::rotator(0, 0, 0)}, {{"head", 4, 5, 6, 1}}},
      {"zero alpha removes", {Value(), Value::rotator(1, 1, 1), Value(), Value::of_float(0)}, {{"head", 4, 5, 6, 1}}},
      {"Empty alpha is 1", {Value(), Value::rotator(1, 1, 1), Value(), Value()},
       {{"head", 4, 5, 6, 1}, {"spine", 1, 1, 1, 1}}},
      {"floats truncated", {Value(), Value::vector(-2.9f, 3.9f, 0.5f)}, {{"head", 4, 5, 6, 1}, {"spine", -2, 3, 0, 1}}},
      {"an Int removes", {Value(), Value::of_int(5)}, {{"head", 4, 5, 6, 1}}},
      {"the bone alone removes", {Value()}, {{"head", 4, 5, 6, 1}}},
  };
  for (const auto& c : cases) {
    StickWorld s;
    // Fills the list directly, so each case begins from the same two overrides without relying on
    // the native under test.
    std::vector<Override>& turns = s.w.world().anim.states.at(s.actor).bone_rotations;
    turns = {{"spine", 1, 2, 3, 1}, {"head", 4, 5, 6, 1}};
    std::vector<Value> args = c.args;
    // Upper case against the stored "spine" checks that the lookup does not depend on case. The
    // None case keeps its own name and is stored as a bone called "none".
    if (args[0].is(script::ValueTag::Empty)) args[0] = s.name_value("SPINE");
    s.on_actor("Actor.SetBoneRotation", args);
    EXPECT_EQ(s.w.world().anim.states.at(s.actor).bone_rotations, c.after) << c.what;
  }
  // An actor without state gets one, with no channels.
  StickWorld s;
  const ObjId bare = s.w.add_actor("Actor", "Bare");
  // A zero rotation has nothing to remove here, yet the call still makes the actor's state.
  s.answer("Actor.SetBoneRotation", bare, {s.name_value("Spine"), Value::rotator(0, 0, 0)});
  ASSERT_TRUE(s.w.world().anim.states.contains(bare));
  EXPECT_TRUE(s.w.world().anim.states.at(bare).channels.empty());
}

// An actor keeps at most kMaxBoneRotations turned bones, however many
// names a script turns; a bone already turned may still change.
TEST(BoneNatives, SetBoneRotationKeepsAtMostTheBoundOfBones) {
  StickWorld s;
  // The loop runs one time more than the limit: bone0 to bone255 fill the list and bone256 is
  // refused.
  for (std::size_t i = 0; i <= kMaxBoneRotations; ++i) {
    s.on_actor("Actor.SetBoneRotation", {s.name_value(fmt::format("bone{}", i)), Value::rotator(1, 2, 3)});
  }
  std::vector<anim::BoneRotationOverride>& turns = s.w.world().anim.states.at(s.actor).bone_rotations;
  EXPECT_EQ(turns.size(), kMaxBoneRotations);
  EXPECT_EQ(s.w.vm().script_log.back(), "SetBoneRotation refused: 256 bones turned (limit 256)");
  // With the list full, bone0 can still change, so a bone already there must be recognised before
  // the limit is applied. The changed override moves to the end.
  s.on_actor("Actor.SetBoneRotation", {s.name_value("bone0"), Value::rotator(4, 5, 6)});
  EXPECT_EQ(turns.back(), (anim::BoneRotationOverride{"bone0", 4, 5, 6, 1}));
}

TEST(UpdateAttachments, PlacesOnTheBoneUnscaled) {
  AnimSwitches switches;
  StickWorld s;
  s.w.set(s.actor, "Location", Value::vector(100, 0, 0));
  s.w.set(s.actor, "DrawScale", Value::of_float(2));
  const ObjId prop = s.w.add_actor("Actor", "Prop");
  // The offset and the turn are relative to the bone and must be set before attaching, because
  // attaching places the actor at once.
  s.w.set(prop, "RelativeLocation", Value::vector(10, 0, 0));
  s.w.set(prop, "RelativeRotation", Value::rotator(0, kBoneQuarterTurn, 0));
  ASSERT_TRUE(attach_on_bone(s, s.actor, prop, "Spine"));
  // The spine 10 up, times the mesh's 2 and the actor's 2; the offset 10
  // along the bone's x axis, not 20.
  expect_bone_near(attached_location(s, prop), {110, 0, 40}, "on the spine");
  // The base is not turned yet, so the rotation is the relative quarter turn alone.
  EXPECT_EQ(attached_rotation(s, prop), (script::Rotator{0, kBoneQuarterTurn, 0}));

  // The base turns an eighth: the offset and the rotation follow the bone.
  s.w.set(s.actor, "Rotation", Value::rotator(0, kBoneQuarterTurn / 2, 0));
  update_attachments(s.vm());
  // The offset of 10 now points 45 degrees between x and y, about 7.07 along each.
  const float r = 10 * std::sqrt(0.5f);
  expect_bone_near(attached_location(s, prop), {100 + r, r, 40}, "turned");
  // The base's 8192 and the relative 16384 add up to 24576.
  EXPECT_EQ(attached_rotation(s, prop), (script::Rotator{0, kBoneQuarterTurn * 3 / 2, 0}));

  // A pose that is not finite, or a bone gone, leaves the actor; the entry stays.
  const Vec3 before = attached_location(s, prop);
  s.w.set(s.actor, "Location", Value::vector(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  update_attachments(s.vm());
  // Compared exactly, because a skipped update must not write the location at all.
  EXPECT_EQ(attached_location(s, prop), before);
  s.w.set(s.actor, "Location", Value::vector(100, 0, 0));
  // Changed in the entry itself, since AttachToBone would refuse a bone that the mesh lacks.
  s.w.world().anim.bone_attachments.at(prop).bone = s.name("tail");
  update_attachments(s.vm());
  EXPECT_EQ(attached_location(s, prop), before);
  EXPECT_TRUE(s.w.world().anim.bone_attachments.contains(prop));

  // The base destroyed: the entry goes, the actor stays where it was.
  s.w.world().anim.bone_attachments.at(prop).bone = s.name("spine");
  ASSERT_TRUE(destroy_actor(s.vm(), s.actor));
  update_attachments(s.vm());
  // Destroying the base is followed by an update here, after which the entry must be gone.
  EXPECT_TRUE(s.w.world().anim.bone_attachments.empty());
  EXPECT_EQ(attached_location(s, prop), before);
}

TEST(UpdateAttachments, AChainIsPlacedParentFirst) {
  AnimSwitches switches;
  StickWorld s;
  const ObjId middle = qv7::testing::add_stick_actor(s.w, "Actor", "Middle");
  const ObjId end = s.w.add_actor("Actor", "End");
  // The check of the order below depends on middle having the lower id.
  ASSERT_LT(middle.index, end.index);
  // Entered child first: the order of placing is the attached actors' ids.
  ASSERT_TRUE(attach_on_bone(s, middle, end, "Spine"));
  ASSERT_TRUE(attach_on_bone(s, s.actor, middle, "Head"));
  // The list comes back sorted by the attached actor's id, although end was attached first.
  const std::vector<AttachmentEntry> entries = collect_attachment_names(s.vm());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (AttachmentEntry{middle, s.actor, "head"}));
  EXPECT_EQ(entries[1], (AttachmentEntry{end, middle, "spine"}));

  s.w.set(s.actor, "Location", Value::vector(50, 0, 0));
  update_attachments(s.vm());
  expect_bone_near(attached_location(s, middle), {50, 0, 30}, "middle on the head");
  // Middle is at height 30 and its spine adds 10 * 2, which gives 50. Had end been placed before
  // middle, it would have used middle's old place and stayed at x 0 until the next update.
  expect_bone_near(attached_location(s, end), {50, 0, 50}, "end on the middle's spine, in the same update");
}

TEST(BonePositions, OriginsInBoneSpaceWithoutTheRoot) {
  AnimSwitches switches;
  StickWorld s;
  s.w.set(s.actor, "Location", Value::vector(100, 0, 0));
  // Neither the mesh's scale of 2 nor the actor's location enters: Spine and Head come out at 10
  // and 15, and the Root is left out.
  EXPECT_EQ(actor_bone_positions(s.vm(), s.actor), (std::vector<Vec3>{{0, 0, 10}, {0, 0, 15}}));
  const ObjId pin = qv7::testing::add_stick_actor(s.w, "Actor", "Pin", "Pin");
  EXPECT_EQ(actor_bone_positions(s.vm(), pin), (std::vector<Vec3>{{1, 2, 3}}));
  // An actor without a mesh gives no value at all, which a caller can tell from a list with no
  // bones in it.
  EXPECT_EQ(actor_bone_positions(s.vm(), s.w.add_actor("Actor", "Bare")), std::nullopt);
}

}  // namespace
}  // namespace qv7::world
