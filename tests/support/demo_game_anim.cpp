// The demo game's animated figure: a jointed figure of box limbs, its
// animation, the character that wears it and the Engine properties that
// play it.

#include "support/demo_game_anim.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_particles.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_view.h"

namespace qv7::testing::demo {
namespace {

using assets::Vec4;
using core::Vec3;

// Builds the demo's animated figure and the script that plays it, from one table of bones. The
// mesh side walks kFigureBones to place a weighted box per bone; the animation side looks up the
// same rows by name, so that its keys start from the bone's own offset. anim_package writes both
// records into one package. The script functions are split by package: natives and properties for
// Engine's Actor and Pawn, classes for the game, objects for the map. The packages meet by name
// only, so an import such as kFigureMesh or DemoCharacter has to match what its own package
// declares.
constexpr float kDegreesToHalfRadians = 3.14159265f / 360.0f;

// One row of the skeleton. The row's index is the bone's number in the mesh, in the point weights
// and in `parent`, so moving a row means renumbering the parents in the table and the kFigure
// indices in the header.
struct FigureBone {
  const char* name;
  std::int32_t parent;  // -1 for the root
  // No bone is turned in the reference pose, so the offsets simply add up along the chain to give
  // a joint's place in the mesh.
  Vec3 offset;          // from the parent's joint
  // The limb's box: from the joint along `reach`, `half_x` by `half_y` wide.
  float reach;
  // Half extents to either side of the joint: the pelvis, at 4 and 8, is a box 8 deep and 16 wide.
  float half_x;
  float half_y;
};

// A figure facing +x with its pelvis at the origin and its soles 40 below.
constexpr std::array<FigureBone, kFigureBoneCount> kFigureBones = {{
    {"Pelvis", -1, {0, 0, 0}, 12, 4, 8},
    {"Spine", 0, {0, 0, 12}, 12, 4, 7},
    {"Chest", 1, {0, 0, 12}, 10, 5, 9},
    {"Head", 2, {0, 0, 10}, 10, 4, 4},
    {"Hat", 3, {0, 0, 10}, 4, 5, 5},
    {"LeftUpperArm", 2, {0, 11, 6}, -12, 2, 2},
    {"LeftForearm", 5, {0, 0, -12}, -12, 2, 2},
    {"RightUpperArm", 2, {0, -11, 6}, -12, 2, 2},
    {"RightForearm", 7, {0, 0, -12}, -12, 2, 2},
    {"LeftThigh", 0, {0, 5, -4}, -18, 2.5f, 2.5f},
    {"LeftShin", 9, {0, 0, -18}, -18, 2.5f, 2.5f},
    {"RightThigh", 0, {0, -5, -4}, -18, 2.5f, 2.5f},
    {"RightShin", 11, {0, 0, -18}, -18, 2.5f, 2.5f},
}};
// Has to stay the row of "Chest" in the table above, since figure_mesh picks the bone by this
// number and not by its name.
constexpr std::size_t kFigureChest = 2;
// Equal to the drop of the thigh joints (z -4), so the underside of the pelvis box meets the top
// of both legs.
constexpr std::size_t kFigurePelvisDepth = 4;  // the pelvis box reaches this far down

// The animation's bones, in an order of their own: its tracks follow it.
constexpr std::array<const char*, 12> kAnimBones = {
    "Pelvis",    "LeftThigh",    "LeftShin",    "RightThigh",    "RightShin",    "Spine",
    "Chest",     "Head",         "LeftUpperArm", "LeftForearm", "RightUpperArm", "RightForearm",
};

// With the figure facing +x, turns about y swing a limb fore and aft, turns about x move it out to
// the side, and turns about z face it left or right.
const Vec3 kAxisX{1, 0, 0}, kAxisY{0, 1, 0}, kAxisZ{0, 0, 1};

// The key of a turn by `degrees` about `axis`. Every bone but the root is
// posed by its key's conjugate, so those keys hold the opposite turn.
Vec4 turn_key(Vec3 axis, float degrees, bool root) {
  // A quaternion holds half the angle, hence 360 and not 180 in the constant. A thigh's turn of 25
  // degrees gives -12.5 degrees here, about -0.218 radians, and so a key near (0, -0.216, 0,
  // 0.976); the pelvis, as root, would keep the plus sign.
  const float half = (root ? degrees : -degrees) * kDegreesToHalfRadians;
  const float s = std::sin(half);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

// Sums the offsets from the bone up to the root, whose parent of -1 ends the loop. The left shin
// adds (0, 0, -18), (0, 5, -4) and the pelvis's zero offset, which puts the knee at (0, 5, -22).
Vec3 mesh_joint(std::size_t bone) {
  Vec3 at{};
  for (std::int32_t b = static_cast<std::int32_t>(bone); b >= 0; b = kFigureBones[static_cast<std::size_t>(b)].parent) {
    at = at + kFigureBones[static_cast<std::size_t>(b)].offset;
  }
  return at;
}

// A limb's box: eight points, four at each end, the four at the joint
// shared half and half with the parent bone; twelve faces outward.
void add_limb(assets::SkeletalMeshData& mesh, std::size_t bone) {
  const FigureBone& b = kFigureBones[bone];
  const Vec3 joint = mesh_joint(bone);
  // The pelvis box hangs a little below its joint to cover the hips.
  const float joint_z = bone == 0 ? joint.z - static_cast<float>(kFigurePelvisDepth) : joint.z;
  // Measured from the true joint and not from the lowered joint_z, so the pelvis still ends at 12.
  // A negative reach puts the far end below: the shin's joint at -22 and its reach of -18 give the
  // sole at -40.
  const float far_z = joint.z + b.reach;
  // Sorting the two ends makes points base to base + 3 the lower ring whichever way the limb
  // points. The faces below count on that to turn outward for arms and legs as well as for the
  // trunk.
  const float lo = std::min(joint_z, far_z), hi = std::max(joint_z, far_z);
  const auto base = static_cast<std::uint16_t>(mesh.points.size());
  // Taken together the corners run counter-clockwise seen from above: (-x, -y), (+x, -y), (+x,
  // +y), (-x, +y).
  const float xs[4] = {-b.half_x, b.half_x, b.half_x, -b.half_x};
  const float ys[4] = {-b.half_y, -b.half_y, b.half_y, b.half_y};
  for (const float z : {lo, hi}) {
    // An exact comparison works because lo and hi are copies of joint_z and far_z with no
    // arithmetic in between. The two ends have to differ in height, or both would count as the
    // joint.
    const bool at_joint = z == joint_z;
    for (int k = 0; k < 4; ++k) {
      const auto point = static_cast<std::uint16_t>(mesh.points.size());
      mesh.points.push_back({joint.x + xs[k], joint.y + ys[k], z});
      // One wedge per point keeps the two lists in step, so `base` numbers the wedges as well as
      // the points. The texture's u is 1 on the +x side, and its v is 0 at the top.
      mesh.wedges.push_back({point, k == 1 || k == 2 ? 1.0f : 0.0f, z == hi ? 0.0f : 1.0f});
      if (at_joint && b.parent >= 0) {
        // A point's weights add up to 1. Splitting them evenly makes the joint end follow both
        // bones halfway, so that a bending knee doesn't tear the shin's box away from the thigh's.
        mesh.influences.push_back({0.5f, point, static_cast<std::uint16_t>(bone)});
        mesh.influences.push_back({0.5f, point, static_cast<std::uint16_t>(b.parent)});
      } else {
        // The far end follows its own bone alone, and so does the whole pelvis box, which has no
        // parent to share with.
        mesh.influences.push_back({1.0f, point, static_cast<std::uint16_t>(bone)});
      }
    }
  }
  auto face = [&](int a, int c, int d) {
    mesh.faces.push_back({static_cast<std::uint16_t>(base + a), static_cast<std::uint16_t>(base + c),
                          static_cast<std::uint16_t>(base + d), 0, 0, 0});
  };
  // The lower ring is taken in reverse, so this end faces down while 4, 5, 6 faces up.
  face(0, 3, 2);
  face(0, 2, 1);
  face(4, 5, 6);
  face(4, 6, 7);
  // Two triangles per side, with c wrapping from 3 back to 0 to close the ring. For a = 0 they are
  // 0, 1, 5 and 0, 5, 4, the side facing -y.
  for (int a = 0; a < 4; ++a) {
    const int c = (a + 1) % 4;
    face(a, c, c + 4);
    face(a, c + 4, a + 4);
  }
}

// Bone names and the texture import go into `w`, so the mesh is only good for the package that
// this same writer builds.
assets::SkeletalMeshData figure_mesh(AnimPackageWriter& w) {
  assets::SkeletalMeshData mesh;
  mesh.body.scale = {1, 1, 1};
  mesh.body.materials = {{0, 0}};
  mesh.body.textures = {w.writer().import_object(kDemoTexturePackage, kDemoEnginePackage, "Texture", kCrateMaterial)};
  for (std::size_t i = 0; i < kFigureBones.size(); ++i) {
    const FigureBone& b = kFigureBones[i];
    // The chest's orientation is stored at length 1.5: it is normalised on load.
    const Vec4 orientation = i == kFigureChest ? Vec4{0, 0, 0, 1.5f} : Vec4{0, 0, 0, 1};
    mesh.ref_bones.push_back(ref_bone(w, b.name, b.offset, b.parent, orientation));
  }
  // Limbs are added in table order, which gives bone i the points 8 * i to 8 * i + 7.
  for (std::size_t i = 0; i < kFigureBones.size(); ++i) add_limb(mesh, i);
  return mesh;
}

// A track over the bone's own offset: `turns` degrees about `axis` at the
// key times, `lift` added to the offset's height per key when given.
assets::AnimTrack track(std::string_view bone, const std::vector<float>& times, Vec3 axis,
                        const std::vector<float>& turns, const std::vector<float>& lift = {}) {
  // Finds the bone's row by name. The search has no end of its own, so `bone` must be one of
  // kFigureBones; comparing as string_view compares the text and not the pointers.
  std::size_t index = 0;
  while (std::string_view(kFigureBones[index].name) != bone) ++index;
  const Vec3 offset = kFigureBones[index].offset;
  assets::AnimTrack t;
  t.times = times;
  // `turns` needs a value for each time, and so does `lift` unless it is left empty.
  for (std::size_t k = 0; k < times.size(); ++k) {
    t.rotations.push_back(turn_key(axis, turns[k], index == 0));
    // A key holds the bone's whole offset and not a change to it, so even a still bone needs its
    // position here. Walk's lift of 1 puts the pelvis at z 1, and a chest without lift stays at
    // 12.
    t.positions.push_back({offset.x, offset.y, offset.z + (lift.empty() ? 0.0f : lift[k])});
  }
  return t;
}

// Every bone of the animation still, with the tracks `moving` (by bone
// name) in place of theirs.
assets::AnimMove figure_move(const std::vector<std::pair<std::string_view, assets::AnimTrack>>& moving) {
  assets::AnimMove move;
  move.track_time = 1.0f;
  // Tracks are matched to bones by position, so they are pushed in the order of kAnimBones, twelve
  // for each move. The order in which the caller lists `moving` makes no difference.
  for (const char* bone : kAnimBones) {
    assets::AnimTrack t = track(bone, {0.0f}, kAxisZ, {0.0f});
    for (const auto& [name, replaced] : moving) {
      // A name that isn't in kAnimBones, such as "Hat", matches nothing here and its track is
      // dropped without a word.
      if (name == bone) t = replaced;
    }
    move.tracks.push_back(std::move(t));
  }
  return move;
}

// Moves and sequences are pushed in pairs, so a sequence and its move share an index. The header's
// figure_seq constants are those indices: a new pair belongs at the end, or the constants have to
// follow.
assets::MeshAnimationData figure_animation(AnimPackageWriter& w) {
  assets::MeshAnimationData anim;
  for (const char* bone : kAnimBones) anim.bones.push_back(anim_bone(w, bone));
  const std::vector<float> half{0.0f, 0.5f};
  const std::vector<float> quarters{0.0f, 0.25f, 0.5f, 0.75f};
  // Idle breathes: the chest leans and the head turns a little.
  anim.moves.push_back(figure_move({{"Chest", track("Chest", half, kAxisY, {0, 3})},
                                    {"Head", track("Head", half, kAxisZ, {0, 5})}}));
  anim.sequences.push_back(anim_sequence(w, "Idle", 40, 20));
  // Walk: legs and arms swing against each other, the pelvis bobs.
  anim.moves.push_back(figure_move({
      {"Pelvis", track("Pelvis", quarters, kAxisZ, {0, 0, 0, 0}, {0, 1, 0, 1})},
      {"LeftThigh", track("LeftThigh", quarters, kAxisY, {25, 0, -25, 0})},
      {"RightThigh", track("RightThigh", quarters, kAxisY, {-25, 0, 25, 0})},
      {"LeftShin", track("LeftShin", quarters, kAxisY, {0, 20, 0, 5})},
      {"RightShin", track("RightShin", quarters, kAxisY, {0, 5, 0, 20})},
      {"LeftUpperArm", track("LeftUpperArm", quarters, kAxisY, {-20, 0, 20, 0})},
      {"RightUpperArm", track("RightUpperArm", quarters, kAxisY, {20, 0, -20, 0})},
  }));
  // Opposite limbs mirror each other: at key 0 the left thigh is at 25 and the right at -25, with
  // the left arm at -20. The pelvis is lifted at 0.25 and 0.75, when both thighs pass through 0.
  anim.sequences.push_back(anim_sequence(w, "Walk", 30, 30));
  // Turning on the spot: the pelvis swings round and back.
  anim.moves.push_back(figure_move({{"Pelvis", track("Pelvis", half, kAxisZ, {0, 20})}}));
  anim.sequences.push_back(anim_sequence(w, "TurnLeft", 15, 15));
  anim.moves.push_back(figure_move({{"Pelvis", track("Pelvis", half, kAxisZ, {0, -20})}}));
  anim.sequences.push_back(anim_sequence(w, "TurnRight", 15, 15));
  // Wave: the right arm rises out to the side and the forearm waves.
  anim.moves.push_back(figure_move({
      {"RightUpperArm", track("RightUpperArm", {0.0f, 0.3f, 0.6f, 0.9f}, kAxisX, {0, -150, -150, -150})},
      {"RightForearm", track("RightForearm", {0.0f, 0.3f, 0.6f, 0.9f}, kAxisX, {0, -20, 20, -20})},
  }));
  anim.sequences.push_back(anim_sequence(w, "Wave", 20, 20));
  return anim;
}

constexpr std::uint32_t kFigureClassFlags = kClassFlags;

}  // namespace

// Braces evaluate their members left to right, so the mesh's names reach `w` before the
// animation's.
DemoFigure demo_figure(AnimPackageWriter& w) { return {figure_mesh(w), figure_animation(w)}; }

ByteVec anim_package() {
  AnimPackageWriter w(kDemoFileVersion);
  const DemoFigure figure = demo_figure(w);
  // The animation goes in first because the mesh is written with a ref to it.
  const ObjRef animation = w.add_animation(kFigureAnimation, figure.animation);
  w.add_skeletal_mesh(kFigureMesh, figure.mesh, animation);
  return w.build();
}

// Declares only the script side: names, types and signatures. `r` has to hold classes and structs
// that already exist in the package being written.
void add_engine_anim(ScriptPackageWriter& w, const EngineAnimRefs& r) {
  using P = PropertyType;
  const ObjRef actor = r.actor;
  w.add_property(actor, {.name = "AnimSequence", .type = P::Name});
  w.add_property(actor, {.name = "AnimFrame", .type = P::Float});
  w.add_property(actor, {.name = "AnimRate", .type = P::Float});
  w.add_property(actor, {.name = "bAlignBottom", .type = P::Bool});
  w.add_property(actor, {.name = "RelativeLocation", .type = P::Struct, .ref = r.vector});
  w.add_property(actor, {.name = "RelativeRotation", .type = P::Struct, .ref = r.rotator});
  // Declared ahead of the natives because GetBoneCoords names this struct as its return type.
  const ObjRef coords = w.add_struct(actor, {.name = "Coords",
                                             .properties = {{.name = "Origin", .type = P::Struct, .ref = r.vector},
                                                            {.name = "XAxis", .type = P::Struct, .ref = r.vector},
                                                            {.name = "YAxis", .type = P::Struct, .ref = r.vector},
                                                            {.name = "ZAxis", .type = P::Struct, .ref = r.vector}}});

  // The thirty natives, as the script declares them.
  const PropertySpec sequence = param("Sequence", P::Name), channel = param("Channel", P::Int),
                     rate = param("Rate", P::Float), tween = param("TweenTime", P::Float),
                     bone = param("BoneName", P::Name), attachment = param("Attachment", P::Object, actor),
                     anim = param("Anim", P::Object, r.object);
  declare_native(w, actor, "PlayAnim", {sequence, rate, tween, channel}, ret(P::Bool));
  declare_native(w, actor, "LoopAnim", {sequence, rate, tween, channel}, ret(P::Bool));
  declare_native(w, actor, "TweenAnim", {sequence, param("Time", P::Float), channel}, ret(P::Bool));
  declare_native(w, actor, "FinishAnim", {channel});
  declare_native(w, actor, "IsAnimating", {channel}, ret(P::Bool));
  declare_native(w, actor, "StopAnimating", {});
  declare_native(w, actor, "HasAnim", {sequence}, ret(P::Bool));
  // Answers through its three out parameters and so has no return type.
  declare_native(w, actor, "GetAnimParams",
                 {channel, out_param("OutSeqName", P::Name), out_param("OutAnimFrame", P::Float),
                  out_param("OutAnimRate", P::Float)});
  declare_native(w, actor, "GetAnimSequence", {channel}, ret(P::Name));
  declare_native(w, actor, "GetAnimRate", {channel}, ret(P::Float));
  declare_native(w, actor, "GetAnimTime", {channel}, ret(P::Float));
  declare_native(w, actor, "GetAnimFrame", {channel}, ret(P::Float));
  declare_native(w, actor, "EnableChannelNotify", {channel, param("Switch", P::Int)});
  declare_native(w, actor, "GetNotifyChannel", {}, ret(P::Int));
  declare_native(w, actor, "SetAnimTime", {param("Time", P::Float), channel});
  declare_native(w, actor, "SetAnimRate", {rate, channel});
  declare_native(w, actor, "AnimBlendParams",
                 {param("Stage", P::Int), param("BlendAlpha", P::Float), param("InTime", P::Float),
                  param("OutTime", P::Float), bone});
  declare_native(w, actor, "AnimBlendToAlpha",
                 {param("Stage", P::Int), param("TargetAlpha", P::Float), param("TimeInterval", P::Float)});
  declare_native(w, actor, "AttachToBone", {attachment, bone}, ret(P::Bool));
  declare_native(w, actor, "DetachFromBone", {attachment}, ret(P::Bool));
  declare_native(w, actor, "GetBoneCoords", {bone}, ret(P::Struct, coords));
  declare_native(w, actor, "GetBoneRotation", {bone, param("Space", P::Int)}, ret(P::Struct, r.rotator));
  declare_native(w, actor, "SetBoneRotation", {bone, param("BoneTurn", P::Struct, r.rotator), param("Space", P::Int),
                                               param("Alpha", P::Float)});
  declare_native(w, actor, "SetAnimFrame", {param("Time", P::Float), channel, param("UnitFlag", P::Int)});
  declare_native(w, actor, "GetAnimNumFrames", {sequence}, ret(P::Int));
  declare_native(w, actor, "LinkMesh", {param("NewMesh", P::Object, r.object), param("bKeepAnim", P::Bool)});
  declare_native(w, actor, "AddNotify", {anim, sequence, param("Frame", P::Float), param("FunctionName", P::Name)});
  declare_native(w, actor, "AddNotifyObj",
                 {anim, sequence, param("Frame", P::Float), param("Notify", P::Object, r.object)});
  declare_native(w, actor, "GetAnimObjectByName", {sequence}, ret(P::Object, r.object));
  declare_native(w, actor, "LinkSkelAnim", {anim});

  // What a pawn's movement animations read, and the events they raise.
  const ObjRef pawn = r.pawn;
  for (const char* flag : {"bPhysicsAnimUpdate", "bTearOff"}) w.add_property(pawn, {.name = flag, .type = P::Bool});
  for (const char* number : {"BlendChangeTime", "MovementBlendStartTime", "ForwardStrafeBias", "BackwardStrafeBias",
                             "BaseMovementRate"}) {
    w.add_property(pawn, {.name = number, .type = P::Float});
  }
  // One property of four elements; add_walker_anim fills them one tag at a time.
  w.add_property(pawn, {.name = "MovementAnims", .type = P::Name, .array_dim = 4});
  w.add_property(pawn, {.name = "TurnLeftAnim", .type = P::Name});
  w.add_property(pawn, {.name = "TurnRightAnim", .type = P::Name});
  w.add_property(pawn, {.name = "ConstantAcceleration", .type = P::Struct, .ref = r.vector});
  // Declared with empty bodies so that a call does nothing on a pawn that doesn't override them;
  // add_walker_anim gives the walker its own versions.
  for (const char* event : {"ChangeAnimation", "PlayJump", "PlayFalling"}) empty_event(w, pawn, event);
  empty_event(w, pawn, "PlayLandingAnimation", {param("ImpactVel", P::Float)});
}

namespace {

// Name(<sequence>), 1.0, kCharacterTween, 0 as a start's arguments.
BytecodeAssembler& start_sequence(BytecodeAssembler& a, std::string_view native, std::string_view sequence) {
  // Copied so that the lambda owns the text and doesn't depend on the caller's view.
  const std::string name(sequence);
  return a.virtual_call(native).params({[=](BytecodeAssembler& b) { b.name_const(name); },
                                        [](BytecodeAssembler& b) { b.float_const(1.0f); },
                                        [](BytecodeAssembler& b) { b.float_const(kCharacterTween); },
                                        [](BytecodeAssembler& b) { b.int_zero(); }});
}

void add_character_script(ScriptPackageWriter& w, ObjRef character, ObjRef held) {
  // Footstep as the walk's feet come down, twice a loop.
  const ObjRef notifies = w.add_function(character, {.name = "AddAnimNotifys"});
  // AddNotify takes the animation, the sequence, the frame and the function to call. Frames 0 and
  // 15 are the start and the middle of Walk's 30, matching keys 0 and 0.5, where the thighs are
  // furthest apart.
  write_body(w, notifies, [&](BytecodeAssembler& a) {
    for (const float frame : {0.0f, 15.0f}) {
      a.virtual_call("AddNotify").params(
          {[](BytecodeAssembler& b) {
             b.virtual_call("GetAnimObjectByName").params({[](BytecodeAssembler& c) { c.name_const("Walk"); }});
           },
           [](BytecodeAssembler& b) { b.name_const("Walk"); }, [=](BytecodeAssembler& b) { b.float_const(frame); },
           [](BytecodeAssembler& b) { b.name_const("Footstep"); }});
    }
  });
  // Idles, with its prop in hand.
  const ObjRef post_begin_play = w.add_function(character, {.name = "PostBeginPlay"});
  write_body(w, post_begin_play, [&](BytecodeAssembler& a) {
    start_sequence(a, "LoopAnim", "Idle");
    // HeldItem is read when play begins, so it relies on the map having set it on the placed
    // character.
    a.virtual_call("AttachToBone").params({[=](BytecodeAssembler& b) { b.instance(held); },
                                           [](BytecodeAssembler& b) { b.name_const(kFigureHand); }});
  });
  // Idle a while, wave once and wait for it, walk in place a while, again.
  const ObjRef performing = w.add_state(character, {.name = "Performing", .auto_state = true});
  BytecodeAssembler a = w.assembler();
  // Serves both as the target of the jump that closes the cycle and as the state's Begin label,
  // where its code starts.
  const auto begin = a.label();
  a.bind(begin).line_number(1);
  start_sequence(a, "LoopAnim", "Idle");
  // A looping sequence has no end to wait for, so Idle and Walk are timed by Sleep. One round
  // lasts about 6.2 seconds: 2 idle, 0.2 of tween and 1 of Wave, then 3 of Walk.
  a.native(kSleep).params({[](BytecodeAssembler& b) { b.float_const(kCharacterIdleSeconds); }});
  start_sequence(a, "PlayAnim", "Wave");
  // Waits on channel 0, the channel start_sequence plays on; another number would not wait for
  // this wave.
  a.virtual_call("FinishAnim").params({[](BytecodeAssembler& b) { b.int_zero(); }});
  log_self(a, " has waved");
  start_sequence(a, "LoopAnim", "Walk");
  a.native(kSleep).params({[](BytecodeAssembler& b) { b.float_const(kCharacterWalkSeconds); }});
  a.jump(begin);
  a.stop();
  a.label_table({{w.name("Begin"), begin}}, w.none());
  w.set_script(performing, a.finish());
}

}  // namespace

void add_game_anim(ScriptPackageWriter& w, ObjRef dust_puff) {
  using P = PropertyType;
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef prop = w.add_class({.name = "DemoHeldProp", .super = engine_actor, .class_flags = kFigureClassFlags});
  const ObjRef crate = w.import_object(kDemoMeshPackage, kDemoEnginePackage, "StaticMesh", kCrateMesh);
  w.set_defaults(prop, {object_tag(w, "StaticMesh", crate), float_tag(w, "DrawScale", 0.15f),
                        byte_tag(w, "DrawType", kDrawTypeStaticMesh),
                        vector_at(w, "RelativeLocation", kHeldPropOffset)});

  const ObjRef character = w.add_class(
      {.name = "DemoCharacter", .super = w.import_class(kDemoEnginePackage, "Pawn"), .class_flags = kFigureClassFlags});
  // The properties come before the functions because the bytecode below refers to them by their
  // refs.
  const ObjRef count = w.add_property(character, {.name = "FootstepCount", .type = P::Int});
  const ObjRef held = w.add_property(character, {.name = "HeldItem", .type = P::Object, .ref = engine_actor});
  const ObjRef footstep = w.add_function(character, {.name = "Footstep"});
  write_body(w, footstep, [&](BytecodeAssembler& a) {
    // FootstepCount = FootstepCount + 1: first the variable assigned to, then the sum.
    a.let().instance(count).native(kAddIntInt).params({[=](auto& b) { b.instance(count); },
                                                       [](auto& b) { b.int_one(); }});
    spawn_at_feet(w, a, dust_puff, kFigureSoleDepth);
  });
  add_character_script(w, character, held);
  const ObjRef figure = w.import_object(kDemoAnimPackage, kDemoEnginePackage, "SkeletalMesh", kFigureMesh);
  // bAlignBottom and the collision height work together: the height equals the depth of the soles,
  // 40, so changing one side alone would sink the figure or leave it floating.
  w.set_defaults(character, {object_tag(w, "Mesh", figure), bool_tag(w, "bAlignBottom", true),
                             bool_tag(w, "bCollideWorld", true), float_tag(w, "CollisionRadius", 16.0f),
                             float_tag(w, "CollisionHeight", kCharacterHeight),
                             byte_tag(w, "DrawType", kDrawTypeMesh)});
}

void add_walker_anim(ScriptPackageWriter& w, ObjRef walker) {
  const ObjRef figure = w.import_object(kDemoAnimPackage, kDemoEnginePackage, "SkeletalMesh", kFigureMesh);
  std::vector<TagSpec> tags = {object_tag(w, "Mesh", figure), bool_tag(w, "bPhysicsAnimUpdate", true),
                               name_tag(w, "TurnLeftAnim", "TurnLeft"), name_tag(w, "TurnRightAnim", "TurnRight"),
                               float_tag(w, "BlendChangeTime", 0.2f)};
  // Element 0 is written without an array index, and elements 1 to 3 carry theirs. All four name
  // Walk, so the walker uses the same sequence for each of its movement directions.
  for (std::uint32_t i = 0; i < 4; ++i) {
    TagSpec walk = name_tag(w, "MovementAnims", "Walk");
    if (i > 0) walk.array_index = i;
    tags.push_back(walk);
  }
  w.add_defaults(walker, tags);
  const struct {
    const char* event;
    const char* line;
  } events[] = {{"ChangeAnimation", " changes its animation"},
                {"PlayJump", " plays its jump"},
                {"PlayFalling", " plays its fall"},
                {"PlayLandingAnimation", " plays its landing"}};
  for (const auto& e : events) {
    std::vector<PropertySpec> params;
    // The override has to take the same parameter as Engine's event; the other three events have
    // none.
    if (std::string_view(e.event) == "PlayLandingAnimation") params.push_back(param("ImpactVel", PropertyType::Float));
    const ObjRef fn = w.add_function(walker, {.name = e.event, .params = std::move(params)});
    write_body(w, fn, [&](BytecodeAssembler& a) { log_self(a, e.line); });
  }
}

void add_map_anim(ScriptPackageWriter& w, const MapAddFn& actor) {
  // The prop starts beside the character; its first placement hangs it on
  // the hand.
  const ObjRef prop = actor(w.import_class(kDemoGamePackage, "DemoHeldProp"), "DemoHeldProp0",
                            {vector_tag(w, "Location", kCharacterLocation[0], kCharacterLocation[1] + 30.0f,
                                        kCharacterLocation[2])});
  // A plain controller: walking needs one, and it steers nothing itself.
  const TagSpec at = vector_at(w, "Location", kCharacterLocation);
  const ObjRef controller = actor(w.import_class(kDemoEnginePackage, "Controller"), "Controller0", {at});
  // The ref of the prop must exist by now, as HeldItem points to it. A full turn is 65536 rotator
  // units, so a yaw of 32768 makes the figure, built facing +x, look towards -x.
  const ObjRef character =
      actor(w.import_class(kDemoGamePackage, "DemoCharacter"), "DemoCharacter0",
            {at, rotator_tag(w, "Rotation", 0, 32768, 0), object_tag(w, "HeldItem", prop),
             object_tag(w, "Controller", controller),
             // Standing on the floor, ready to be walked somewhere.
             byte_tag(w, "Physics", kCharacterPhysics), float_tag(w, "GroundSpeed", kCharacterGroundSpeed),
             float_tag(w, "AccelRate", kCharacterAccelRate)});
  // Controller and character refer to each other, so the controller is created without its Pawn
  // and given its properties again, Location included, once the character has a ref.
  w.set_object_properties(controller, {at, object_tag(w, "Pawn", character)});
}

}  // namespace qv7::testing::demo
