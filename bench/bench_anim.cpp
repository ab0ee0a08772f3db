// Skeletal animation: a 60-bone skeleton (a balanced tree) with 3,000
// points of four influences each, and an animation of 60 tracks of 30 keys
// per sequence; and a level of 500 animated actors.
//
//   BM_ComputePose            one live pose: channel 0 half way through a
//                             tween, two layers (one below a bone)
//   BM_ComputePoseSkinning    the same as skinning matrices, then the
//                             3,000 points skinned
//   BM_SampleSequence         one sequence sampled over its 60 tracks
//   BM_ProcessAnimNotifies    one tick's channel advance of 500 actors of
//                             three channels (a loop, a layer fading in,
//                             a tween)
//
// Target: BM_ComputePose at least 20,000 poses per second on one core
// (under 50 us).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/pose.h"
#include "anim/skeleton.h"
#include "package/package.h"
#include "support/world_kit/world_kit.h"
#include "world/anim/anim_state.h"
#include "world/anim/anim_tick.h"
#include "world/lib/world.h"

namespace qv7::anim {
namespace {

constexpr std::size_t kPoseBones = 60;
constexpr std::size_t kPoseKeys = 30;
constexpr std::size_t kPosePoints = 3000;
// The rig gives each influence a weight of 0.25, so the weights of a point sum to one only while
// this is four.
constexpr std::size_t kPoseInfluences = 4;
// tweening(), layers() and AnimatedLevel name sequences 0, 1 and 2 by number, so with fewer than
// three sequences those indices would point past the end.
constexpr std::size_t kPoseSequences = 3;
constexpr std::size_t kAnimActors = 500;

// The constructor fills the members in dependency order: the name table first, since bones and
// sequences refer to names by index; then the mesh and its instance; then the animation set; and
// last the bone map, which needs both the set and the instance.
struct PoseRig {
  package::Package names;
  assets::SkeletalMeshData mesh;
  SkeletalInstance instance;
  AnimSet set;
  BoneMap map;

  PoseRig() {
    // The order of these pushes fixes the name indices used below: "None" is 0, bone b is b + 1 (1
    // to 60) and sequence s is 61 + s.
    names.names.push_back({"None", 0});
    for (std::size_t b = 0; b < kPoseBones; ++b) names.names.push_back({"Bone" + std::to_string(b), 0});
    for (std::size_t s = 0; s < kPoseSequences; ++s) names.names.push_back({"Seq" + std::to_string(s), 0});
    for (std::size_t b = 0; b < kPoseBones; ++b) {
      // Heap numbering makes the balanced tree: bones 1 and 2 hang on bone 0, and bone 59 on bone
      // 29, so a parent always comes before its children. The root needs its own case because b is
      // unsigned and b - 1 would wrap round at zero.
      const auto parent = b == 0 ? -1 : static_cast<std::int32_t>((b - 1) / 2);
      mesh.ref_bones.push_back({.name = static_cast<std::int32_t>(b + 1),
                                .orientation = {0.0f, 0.0f, 0.1f, 0.995f},
                                .position = {0.0f, 1.0f, 4.0f},
                                .parent = parent});
    }
    for (std::size_t p = 0; p < kPosePoints; ++p) {
      const float t = static_cast<float>(p);
      mesh.points.push_back({std::sin(t), std::cos(t), t * 0.01f});
      for (std::size_t k = 0; k < kPoseInfluences; ++k) {
        // Multiples of 13 spread the four influences over four different bones: point 0 takes
        // bones 0, 13, 26 and 39, and point 1 takes 7, 20, 33 and 46.
        mesh.influences.push_back({0.25f, static_cast<std::uint16_t>(p),
                                   static_cast<std::uint16_t>((p * 7 + k * 13) % kPoseBones)});
      }
    }
    instance = build_mesh_instance(mesh, names);

    auto data = std::make_shared<assets::MeshAnimationData>();
    // The animation lists the same bone names in the same order as the mesh, so each of the 60
    // tracks has a mesh bone to drive.
    for (std::size_t b = 0; b < kPoseBones; ++b) data->bones.push_back({static_cast<std::int32_t>(b + 1), 0, 0});
    for (std::size_t s = 0; s < kPoseSequences; ++s) {
      assets::AnimMove move;
      move.track_time = 1.0f;
      for (std::size_t b = 0; b < kPoseBones; ++b) {
        assets::AnimTrack track;
        for (std::size_t k = 0; k < kPoseKeys; ++k) {
          // Sine and cosine of one angle make a quaternion of unit length. Neighbouring keys
          // differ by 0.05, which keeps them close enough to blend smoothly, while adding b and s
          // gives neighbouring bones and sequences different curves.
          const float angle = 0.05f * static_cast<float>(k + b + s);
          // The division is done in float, so the keys run from 0 to 29/30, about 0.967, and stay
          // below the track time of 1.
          track.times.push_back(static_cast<float>(k) / kPoseKeys);
          track.rotations.push_back({std::sin(angle), 0.0f, 0.0f, std::cos(angle)});
          track.positions.push_back({0.0f, 1.0f, 4.0f + 0.1f * static_cast<float>(k)});
        }
        move.tracks.push_back(std::move(track));
      }
      data->moves.push_back(std::move(move));
      assets::AnimSequence sequence;
      // Moves and sequences are pushed in pairs, so sequence s and its tracks share one index.
      sequence.name = static_cast<std::int32_t>(kPoseBones + 1 + s);
      sequence.frame_count = 30;
      sequence.rate = 30.0f;
      data->sequences.push_back(std::move(sequence));
    }
    set = build_skeletal_instance(std::move(data), names);
    map = map_bone_names(set.bone_names, instance);
  }

  // The binding holds the address of this rig's set, so it must not outlive the rig.
  AnimBinding binding() const { return {&set, map}; }
  PoseRequest tweening() const {
    return {.primary = 0, .time = 12.3f, .looping = true, .secondary = PoseSource{1, 7.7f, true}, .alpha = 0.5f};
  }
  // The second layer starts at bone 5, whose branch in the mesh's numbering is 5, 11 and 12, 23 to
  // 26, and 47 to 54: 15 of the 60 bones.
  std::vector<PoseLayer> layers() const {
    return {{.sequence = 2, .time = 3.3f, .weight = 0.6f, .looping = true},
            {.sequence = 1, .root_bone = 5, .time = 20.1f, .weight = 0.4f, .looping = true}};
  }
};

// Built on the first call and kept until the process ends. AnimatedLevel stores a pointer into it,
// so it can't become a local of each benchmark.
const PoseRig& pose_rig() {
  static const PoseRig rig;
  return rig;
}

void BM_ComputePose(benchmark::State& state) {
  const PoseRig& rig = pose_rig();
  const PoseRequest request = rig.tweening();
  const std::vector<PoseLayer> layers = rig.layers();
  // The request and the layers are made before the loop, so the time is that of the pose and its
  // small binding. An iteration counts as one item, which makes items per second directly
  // comparable with the target.
  for (auto _ : state) {
    benchmark::DoNotOptimize(compute_pose(rig.instance, rig.binding(), request, layers, {}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputePose)->Unit(benchmark::kMicrosecond);

void BM_ComputePoseSkinning(benchmark::State& state) {
  const PoseRig& rig = pose_rig();
  const PoseRequest request = rig.tweening();
  const std::vector<PoseLayer> layers = rig.layers();
  for (auto _ : state) {
    const std::vector<BoneMatrix> skinning = compute_pose_blended(rig.instance, rig.binding(), request, layers, {});
    benchmark::DoNotOptimize(skin_vertices(rig.mesh, skinning));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputePoseSkinning)->Unit(benchmark::kMicrosecond);

void BM_SampleSequence(benchmark::State& state) {
  const PoseRig& rig = pose_rig();
  float time = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sample_sequence(rig.set, rig.map, 0, time, true));
    // The time moves on by 0.7, so successive samples fall at different places between keys. It
    // climbs from 0 to about 29.4, the first value not below 29, and then starts again.
    time = time < 29.0f ? time + 0.7f : 0.0f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleSequence)->Unit(benchmark::kMicrosecond);

struct AnimatedLevel {
  testing::KitWorld w = testing::WorldKit().build();
  std::vector<script::ObjId> actors;

  AnimatedLevel() {
    // An empty owner with a raw pointer gives a shared pointer that never deletes the rig's set.
    // That needs the rig to outlive the level. It does, because pose_rig() finishes its static
    // inside this constructor, and statics are destroyed in reverse order of completion.
    const SharedAnimSet set(std::shared_ptr<const AnimSet>(), &pose_rig().set);
    for (std::size_t i = 0; i < kAnimActors; ++i) {
      const script::ObjId actor = w.add_actor("Actor", "A");
      actors.push_back(actor);
      // Each channel is filled in before the next is asked for, so no reference is used after a
      // later call that might move the channels.
      world::AnimChannel& loop = *world::anim_state_mut(w.vm(), actor, 0);
      loop.sequence = 0;
      loop.rate = 30.0f;
      loop.looping = loop.playing = true;
      loop.frame = static_cast<float>(i % 30);
      world::AnimChannel& layer = *world::anim_state_mut(w.vm(), actor, 1);
      layer.sequence = 1;
      layer.rate = 30.0f;
      layer.looping = layer.playing = true;
      layer.blend_alpha = 0.0f;
      layer.blend_target = 1.0f;
      layer.blend_rate = 0.01f;
      world::AnimChannel& tween = *world::anim_state_mut(w.vm(), actor, 2);
      tween.sequence = 2;
      tween.rate = 15.0f;
      tween.looping = tween.playing = true;
      // Near 1e9 a float's steps are 64 wide, so adding or subtracting a tick of 1/60 would not
      // change it, and the tween stays under way for the whole run.
      tween.tween_time = 1e9f;
      // at() throws for an actor without an entry, so this has to follow the anim_state_mut calls
      // above.
      w.world().anim.states.at(actor).anim_data = set;
    }
  }
};

void BM_ProcessAnimNotifies(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count. The level is built once, and its channels carry on from where the last call
  // left them.
  static AnimatedLevel level;
  for (auto _ : state) {
    for (const script::ObjId actor : level.actors) world::process_anim_notifies(level.w.vm(), actor, 1.0f / 60.0f);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAnimActors));
}
BENCHMARK(BM_ProcessAnimNotifies)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::anim
