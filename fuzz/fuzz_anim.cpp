// Decodes a skeletal mesh and an animation from arbitrary bytes and puts
// them through the pose library: the mesh instance and the animation set are
// built, the bones mapped, and poses computed at a few frames (a tween, a
// layer below a bone, bone rotation overrides) and skinned. Whatever the
// data, nothing may crash, read out of bounds or return lists of the wrong
// length.
//
// Input: u32 file offset of the mesh data (its lazy arrays compare against
// absolute offsets), u32 length of the mesh data, eight control bytes, the
// mesh data, then the animation data.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes the builders' sample mesh and
// animation and the demo game's animated figure.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "anim/bone_rotation.h"
#include "anim/pose.h"
#include "anim/skeleton.h"
#include "assets/mesh_animation.h"
#include "assets/skeletal_mesh.h"
#include "fuzz_seeds.h"
#include "package/object.h"
#include "package/package.h"
#include "support/native_mesh_samples.h"
#include "support/native_mesh_writer.h"

namespace {

using namespace qv7;

constexpr std::size_t kControlBytes = 8;
constexpr std::size_t kHeaderBytes = 8 + kControlBytes;
// Names the decoded records may point at: a few repeat, so that bones of
// the mesh and of the animation meet.
constexpr std::size_t kFuzzNames = 24;
constexpr std::size_t kDistinctBoneNames = 12;

const package::Package& fuzz_names() {
  static const package::Package names = [] {
    package::Package p;
    p.names.push_back({"None", 0});
    for (std::size_t i = 1; i < kFuzzNames; ++i) p.names.push_back({"Bone" + std::to_string(i % kDistinctBoneNames), 0});
    return p;
  }();
  return names;
}

std::uint32_t read_u32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// A frame position from a control byte: 0 to a little past 32 frames,
// with two bytes that stand for NaN and a negative frame.
float control_frame(std::uint8_t byte) {
  if (byte == 0xFF) return std::numeric_limits<float>::quiet_NaN();
  if (byte == 0xFE) return -3.0f;
  return static_cast<float>(byte) / 8.0f;
}

void check_sizes(const std::vector<anim::BoneMatrix>& pose, std::size_t bones) {
  if (pose.size() != bones) std::abort();
}

void pose_everything(const assets::SkeletalMeshData& mesh, const anim::AnimSet& set,
                     std::span<const std::uint8_t> control) {
  const package::Package& names = fuzz_names();
  const anim::SkeletalInstance instance = anim::build_mesh_instance(mesh, names);
  const anim::BoneMap map = anim::map_bone_names(set.bone_names, instance);
  if (map.size() != instance.bone_names.size()) std::abort();
  const std::size_t bones = instance.bone_names.size();
  const std::size_t sequences = set.sequences.size() + 1;  // one past the end too
  const anim::AnimBinding binding{&set, map};

  const std::vector<anim::BoneRotationOverride> rotations{
      {"bone1", control[0] * 97, control[1] * 131, control[2] * 61, control_frame(control[3]) / 4.0f},
      {"BONE3", 16384, 0, -16384, 2.0f},
      {"nothing", 100, 100, 100, 1.0f}};
  const std::vector<anim::BoneMatrixOverride> overrides = anim::collect_bone_samples(rotations, instance);
  for (const anim::BoneMatrixOverride& o : overrides) {
    if (o.bone >= bones) std::abort();
  }

  for (std::size_t step = 0; step < 3; ++step) {
    const std::uint8_t c = control[4 + step];
    const std::size_t primary = (c + step) % sequences;
    const float time = control_frame(static_cast<std::uint8_t>(c * (step + 1)));
    const anim::PoseRequest request{
        .primary = primary,
        .time = time,
        .looping = (c & 1) != 0,
        .secondary = anim::PoseSource{(c >> 1) % sequences, control_frame(control[7]), (c & 2) != 0},
        .alpha = control_frame(control[3]) / 16.0f};
    const std::vector<anim::PoseLayer> layers{
        {.sequence = (c >> 2) % sequences, .time = time * 0.5f, .weight = control_frame(control[5]) / 8.0f,
         .looping = true},
        {.sequence = (c >> 3) % sequences, .root_bone = c % (bones + 2), .time = time, .weight = 0.7f}};
    check_sizes(anim::compute_pose(instance, binding, request, layers, overrides), bones);
    const std::vector<anim::BoneMatrix> skinning = anim::compute_pose_blended(instance, binding, request, layers, overrides);
    if (skinning.size() != bones) std::abort();
    if (anim::skin_vertices(mesh, skinning).size() != mesh.points.size()) std::abort();
    const std::vector<anim::BoneMatrix> at = anim::compute_pose_at(instance, binding, primary, time);
    check_sizes(at, bones);
    for (const anim::BoneMatrix& m : at) (void)anim::matrix_to_rotator(m);
    (void)anim::dump_anim_track(set, primary, c % 4);
  }
  check_sizes(anim::compute_pose_default(instance, {}, std::nullopt, 0.0f), bones);
  (void)anim::actor_local_to_world(mesh);
}

void write_seed(const std::filesystem::path& dir, const std::string& name, std::uint64_t base,
                std::span<const std::uint8_t> mesh, std::span<const std::uint8_t> animation) {
  testing::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(base)).u32(static_cast<std::uint32_t>(mesh.size()));
  for (std::uint8_t c : {3, 17, 200, 40, 77, 9, 130, 250}) w.u8(c);
  w.bytes(mesh.data(), mesh.size()).bytes(animation.data(), animation.size());
  fuzzing::write_seed(dir, name, w.data());
}

// The demo's figure: the native data of its mesh and its animation, the
// mesh at its own file offset.
void write_demo_seed(const std::filesystem::path& dir) {
  for (const testing::DemoFile& f : fuzzing::demo_packages(fuzzing::DemoPackages::Assets)) {
    auto parsed = package::parse_package(f.path.stem().string(), f.path, f.bytes);
    if (!parsed.ok()) continue;
    const package::Package& p = *parsed;
    std::optional<package::DecodedExport> mesh, animation;
    for (std::size_t i = 0; i < p.exports.size(); ++i) {
      const std::string cls(package::export_class_name(p, i));
      if (cls != "SkeletalMesh" && cls != "MeshAnimation") continue;
      auto decoded = package::decode_export(p, i, std::vector<std::string>{cls});
      if (!decoded.ok()) continue;
      (cls == "SkeletalMesh" ? mesh : animation) = std::move(*decoded);
    }
    if (mesh && animation) {
      write_seed(dir, "demo_" + f.path.stem().string(), mesh->rest_offset, mesh->rest, animation->rest);
    }
  }
}

void write_seeds(const std::filesystem::path& dir) {
  constexpr std::uint64_t kSeedBase = 0x100;
  testing::ByteWriter mesh, animation;
  testing::write_skeletal_mesh(mesh, testing::sample_skeletal_mesh(), kSeedBase + kHeaderBytes);
  testing::write_mesh_animation(animation, testing::sample_mesh_animation());
  write_seed(dir, "sample", kSeedBase + kHeaderBytes, mesh.data(), animation.data());
  write_demo_seed(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const auto dir = fuzzing::seed_folder()) write_seeds(*dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const std::uint64_t base = read_u32(data);
  const std::uint64_t mesh_size = read_u32(data + 4);
  const std::span<const std::uint8_t> control(data + 8, kControlBytes);
  const std::span<const std::uint8_t> rest(data + kHeaderBytes, size - kHeaderBytes);
  if (mesh_size > rest.size()) return 0;

  package::Reader mesh_reader(rest.first(static_cast<std::size_t>(mesh_size)), base);
  package::PResult<assets::SkeletalMeshData> mesh = assets::decode_skeletal_mesh(mesh_reader);
  if (!mesh.ok()) return 0;
  package::Reader anim_reader(rest.subspan(static_cast<std::size_t>(mesh_size)), 0);
  package::PResult<assets::MeshAnimationData> animation = assets::decode_mesh_animation(anim_reader);
  if (!animation.ok()) return 0;
  const anim::AnimSet set = anim::build_skeletal_instance(
      std::make_shared<const assets::MeshAnimationData>(std::move(*animation)), fuzz_names());
  pose_everything(*mesh, set, control);
  return 0;
}
