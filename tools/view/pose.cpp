/*
 * Poses one skeletal mesh on the CPU, prints measurements of it and renders the result into a PNG.
 * run_pose drives everything in one pass: it loads the mesh, builds its skeleton instance, looks
 * for an animation set and computes the bone matrices. The vertices skinned with those matrices
 * feed both the printed heights and the geometry that is uploaded, so the numbers and the image
 * describe the same pose. The probe helpers only read the decoded data and print, so switching
 * them on leaves the pose unchanged. The GPU is asked for last, after the printed lines are out.
 */
#include "view/pose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "anim/pose.h"
#include "anim/skeleton.h"
#include "assets/loader.h"
#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/mat4.h"
#include "core/output_path.h"
#include "core/png_writer.h"
#include "core/vec3_text.h"
#include "package/game_files.h"
#include "package/load_warnings.h"
#include "package/package.h"
#include "package/set.h"
#include "render/dynamic.h"
#include "render/frame.h"
#include "render/loader_scene_assets.h"
#include "render/mesh_geometry.h"
#include "render/scene_renderer.h"
#include "script/name_table.h"
#include "view/draw_list.h"

namespace qv7::view {
namespace {

constexpr std::string_view kProbeSeqSwitch = "QV7_PROBE_SEQ";
constexpr std::string_view kProbeSkinSwitch = "QV7_PROBE_SKIN";
constexpr std::string_view kPoseDebugSwitch = "QV7_POSE_DEBUG";

// Only influences heavier than this count a point for its bone's box.
constexpr float kSkinWeightFloor = 0.5f;
// Leaves the texture's colour as it is (the shader doubles it).
constexpr core::Vec3 kPoseLight{0.5f, 0.5f, 0.5f};

// The smallest and largest of the values seen, NaN skipped; before any
// value the largest finite float and its negative.
struct ValueRange {
  // The inverted start lets the first value set both ends without a special case: after add(3)
  // alone, lo and hi are both 3.
  float lo = std::numeric_limits<float>::max();
  float hi = -std::numeric_limits<float>::max();

  // Comparisons with NaN are false, so what std::min and std::max would return depends on the
  // order of their arguments. The explicit test makes the skip independent of that.
  void add(float value) {
    if (std::isnan(value)) return;
    lo = std::min(lo, value);
    hi = std::max(hi, value);
  }
  // This has a meaning only after at least one add. On an untouched range the subtraction
  // overflows to negative infinity.
  float span() const { return hi - lo; }
};

std::string fixed1(float value) { return core::float_fixed(value, 1); }

// Used with the same matrix for the reference points and the posed vertices, so that the two
// printed height ranges can be compared directly.
ValueRange placed_z_range(const core::Mat4& m, std::span<const core::Vec3> points) {
  ValueRange range;
  // The height of each point once the mesh's own transform has placed it.
  for (const core::Vec3& p : points) range.add(core::mat4_transform_point(m, p).z);
  return range;
}

// The mesh's animation, through its reference (which may name another
// package); none on any failure along the way.
std::shared_ptr<const anim::AnimSet> mesh_anim_set(assets::Loader& loader,
                                                   const package::SharedPackage& package,
                                                   const assets::SkeletalMeshData& mesh) {
  const auto target = package::resolve_package_ref(loader.package_set(), package, mesh.animation);
  if (!target) return nullptr;
  const assets::Asset asset = assets::load_asset(loader, target->first, target->second);
  const auto* moves = assets::native_as<assets::MeshAnimationData>(asset);
  if (!moves) return nullptr;
  // The aliasing shared_ptr points at the decoded animation but shares ownership of the whole
  // asset, which keeps the data alive after the local `asset` is gone. The second argument is the
  // package that holds the animation, which need not be the mesh's own.
  return std::make_shared<const anim::AnimSet>(anim::build_skeletal_instance(
      std::shared_ptr<const assets::MeshAnimationData>(asset, moves), *target->first));
}

// Poses the instance at whole frames 0, 1, 2 and so on, and prints how far each probed bone moves
// along each axis. A bone whose x is 2, 5 and 3 over three frames travels 3.0 in x. A name that
// matches no sequence prints nothing.
void probe_sequence(const anim::AnimSet& set, const anim::SkeletalInstance& instance,
                    std::string_view probed, std::ostream& out) {
  const std::optional<std::size_t> sequence = anim::find_name_ci(set, probed);
  if (!sequence) return;
  const anim::SequenceInfo& info = set.sequences[*sequence];
  const anim::BoneMap map = anim::map_bone_names(set.bone_names, instance);
  const anim::AnimBinding binding{&set, map};
  out << fmt::format("{}: {} frames at {} per second\n", probed, info.frames,
                     core::float_plain(info.rate));

  // Both limits are upper bounds: a skeleton of 4 bones is probed in full, and a sequence claiming
  // 100000 frames is read for 65536. A frame count of zero or less skips the loop, and the ranges
  // stay untouched.
  const std::size_t bones = std::min(kProbedBones, instance.bone_names.size());
  const int32_t frames = std::min(info.frames, kMaxProbedFrames);
  std::vector<std::array<ValueRange, 3>> travels(bones);
  for (int32_t f = 0; f < frames; ++f) {
    const std::vector<anim::BoneMatrix> pose =
        anim::compute_pose_at(instance, binding, sequence, static_cast<float>(f));
    // The pose's own length is checked too, so a result with fewer matrices than the instance has
    // names is not read past its end.
    for (std::size_t b = 0; b < bones && b < pose.size(); ++b) {
      // Row 3 of the bone matrix holds its translation, and its first three numbers are x, y and
      // z.
      for (std::size_t axis = 0; axis < 3; ++axis) travels[b][axis].add(pose[b][3][axis]);
    }
  }
  for (std::size_t b = 0; b < bones; ++b) {
    out << fmt::format("  bone {} {:20} travels x {} y {} z {}\n", b, instance.bone_names[b],
                       fixed1(travels[b][0].span()), fixed1(travels[b][1].span()),
                       fixed1(travels[b][2].span()));
    // The map is indexed by the instance's bones and gives the matching track in the set. A bone
    // with an empty slot gets its travel line but no track line.
    if (b < map.size() && map[b]) {
      out << fmt::format("    track: {}\n", anim::dump_anim_track(set, *sequence, *map[b]));
    }
  }
}

// The reference bones and the instance's names are separate arrays, so a bone index taken from the
// first may lie past the end of the second. Such a bone prints the bad-name text instead.
std::string_view bone_name(const anim::SkeletalInstance& instance, std::size_t bone) {
  return bone < instance.bone_names.size() ? std::string_view(instance.bone_names[bone])
                                           : script::kBadNameText;
}

// Prints two tables: the reference skeleton as stored, then for each named bone the box around the
// points it mainly moves. The points are raw mesh points, without the mesh's placement applied.
void probe_skin(const assets::SkeletalMeshData& mesh, const anim::SkeletalInstance& instance,
                std::ostream& out) {
  for (std::size_t b = 0; b < mesh.ref_bones.size(); ++b) {
    const assets::RefBone& bone = mesh.ref_bones[b];
    out << fmt::format(
        "ref bone {} {} parent {} children {} pos ({},{},{}) orient ({},{},{},{})\n", b,
        bone_name(instance, b), bone.parent, static_cast<int32_t>(bone.child_count),
        fixed1(bone.position.x), fixed1(bone.position.y), fixed1(bone.position.z),
        core::float_fixed(bone.orientation.x, 3), core::float_fixed(bone.orientation.y, 3),
        core::float_fixed(bone.orientation.z, 3), core::float_fixed(bone.orientation.w, 3));
  }
  // One pass over the influences, each bone's box grown as its points come.
  const std::size_t bones = instance.bone_names.size();
  std::vector<std::array<ValueRange, 3>> boxes(bones);
  std::vector<std::size_t> counts(bones, 0);
  for (const assets::SkeletalInfluence& influence : mesh.influences) {
    // The indices are checked before they reach the vectors below. Writing the weight test as a
    // negated "greater than" also rejects NaN, and a weight of exactly 0.5 is skipped. Where the
    // weights of a point add up to one, at most one bone can therefore claim it.
    if (influence.bone >= bones || !(influence.weight > kSkinWeightFloor) ||
        influence.point >= mesh.points.size()) {
      continue;
    }
    const assets::Vec3& p = mesh.points[influence.point];
    // This counts influences, not distinct points: the same bone and point listed twice count as
    // two, though the box does not change.
    ++counts[influence.bone];
    boxes[influence.bone][0].add(p.x);
    boxes[influence.bone][1].add(p.y);
    boxes[influence.bone][2].add(p.z);
  }
  // A bone that no influence reached still gets a line, with 0 points and with lo and hi at the
  // starting values of ValueRange, lo being the larger.
  for (std::size_t b = 0; b < bones; ++b) {
    const auto& box = boxes[b];
    out << fmt::format("skin bone {} {}: {} points lo ({},{},{}) hi ({},{},{})\n", b,
                       instance.bone_names[b], counts[b], fixed1(box[0].lo), fixed1(box[1].lo),
                       fixed1(box[2].lo), fixed1(box[0].hi), fixed1(box[1].hi), fixed1(box[2].hi));
  }
}

void print_reference_heights(const PoseCommand& command, const assets::SkeletalMeshData& mesh,
                             const core::Mat4& placement, std::ostream& out) {
  const ValueRange placed = placed_z_range(placement, mesh.points);
  // The same points without the placement. Setting this range beside the placed one and the header
  // values shows what origin, rotation and scale do to the height.
  ValueRange raw;
  for (const core::Vec3& p : mesh.points) raw.add(p.z);
  const assets::LodMeshData& body = mesh.body;
  out << fmt::format("mesh {}: reference pose z from {} to {} (origin at 0)\n", command.mesh,
                     fixed1(placed.lo), fixed1(placed.hi));
  out << fmt::format(
      "  header: mesh_origin ({}, {}, {}) rot_origin [{}, {}, {}] scale ({}, {}, {}); raw point "
      "z {}..{}\n",
      fixed1(body.mesh_origin.x), fixed1(body.mesh_origin.y), fixed1(body.mesh_origin.z),
      body.rot_origin.pitch, body.rot_origin.yaw, body.rot_origin.roll,
      core::float_fixed(body.scale.x, 2), core::float_fixed(body.scale.y, 2),
      core::float_fixed(body.scale.z, 2), fixed1(raw.lo), fixed1(raw.hi));
}

// Shows the texture chain from both ends: the batches that will be drawn, then the materials and
// texture references they were built from.
void print_geometry_listing(const render::MeshGeometry& geometry,
                            const assets::SkeletalMeshData& mesh, assets::Loader& loader,
                            const package::SharedPackage& package, std::ostream& err) {
  for (std::size_t i = 0; i < geometry.sections.size(); ++i) {
    const render::MeshSection& section = geometry.sections[i];
    std::optional<std::pair<std::string, uint64_t>> key;
    // The key stays empty for a section without a texture, and the batch is still listed.
    if (section.texture) key.emplace(section.texture->package, section.texture->export_);
    err << fmt::format("batch {}: {} triangles, texture {}\n", i, section.indices.size() / 3,
                       core::debug_string(key));
  }
  std::vector<std::pair<uint32_t, uint32_t>> materials;
  for (const assets::LodMaterial& m : mesh.body.materials) materials.emplace_back(m.flags, m.texture_index);
  err << fmt::format("mesh materials (flags, texture index): {}\n", core::debug_string(materials));
  for (std::size_t i = 0; i < mesh.body.textures.size(); ++i) {
    // Stays empty when the reference does not resolve. The line is printed regardless, so the
    // numbers remain positions in mesh.body.textures.
    std::optional<std::string> named;
    if (const auto target =
            package::resolve_package_ref(loader.package_set(), package, mesh.body.textures[i])) {
      const package::Package& holder = *target->first;
      // The resolved target is a zero-based export index, while an object reference to an export
      // counts from one: export 4 is reference 5. export_class_name takes the index itself, hence
      // no addition there.
      named = fmt::format("{} ({})",
                          package::object_path(holder, static_cast<package::ObjRef>(target->second + 1)),
                          package::export_class_name(holder, target->second));
    }
    err << fmt::format("material {}: {}\n", i, core::debug_string(named));
  }
}

}  // namespace

core::Result<void, std::string> run_pose(const PoseCommand& command, std::ostream& out,
                                         std::ostream& err, const GpuSource& gpu_source) {
  // A bad output path fails here, before any package is read. The comparison with the game's own
  // files has to wait until the set is open.
  QV7_TRY_VOID(core::check_output_file(command.output));
  auto opened = package::open_game_warning_of_failures(command.game_folder, err);
  if (!opened) return core::Err(opened.error().text());
  package::PackageSet& set = *opened;
  const core::NamedOutput image[] = {{"the image", command.output}};
  QV7_TRY_VOID(package::check_outputs_apart_from_game(set, image));
  assets::Loader loader = assets::loader_new(set);
  auto loaded = package::load_named_package(set, command.package);
  if (!loaded) return core::Err(std::move(loaded).error());
  const package::SharedPackage package = std::move(loaded).value();

  // The class suffix is added here, so command.mesh must be the bare path. It keeps an export of
  // another class with the same path from being picked.
  const std::optional<std::size_t> mesh_export =
      package::find_export_by_path(*package, command.mesh + "@SkeletalMesh");
  if (!mesh_export) return core::Err(std::string("no such skeletal mesh"));
  const assets::Asset asset = assets::load_asset(loader, package, *mesh_export);
  if (!asset) return core::Err(std::string("mesh does not decode"));
  // `mesh` is a plain pointer into what `asset` owns, so `asset` has to stay in scope for the rest
  // of the function.
  const auto* mesh = assets::native_as<assets::SkeletalMeshData>(asset);
  if (!mesh) return core::Err(std::string("not a skeletal mesh"));

  const anim::SkeletalInstance instance = anim::build_mesh_instance(*mesh, *package);
  const std::shared_ptr<const anim::AnimSet> anim_set = mesh_anim_set(loader, package, *mesh);

  // Without an animation set the switch has no effect, since there is no sequence to look up.
  if (const std::optional<std::string> probed = core::env_text(kProbeSeqSwitch); probed && anim_set) {
    probe_sequence(*anim_set, instance, *probed, out);
  }
  if (core::env_present(kProbeSkinSwitch)) probe_skin(*mesh, instance, out);
  const core::Mat4 placement = anim::actor_local_to_world(*mesh);
  print_reference_heights(command, *mesh, placement, out);

  std::vector<anim::BoneMatrix> matrices;
  std::string label;
  if (anim_set) {
    const anim::BoneMap map = anim::map_bone_names(anim_set->bone_names, instance);
    // Counts the bones that found a counterpart in the animation set. A low number next to the
    // bone total in the summary line points to names that do not match.
    const std::size_t mapped = static_cast<std::size_t>(
        std::count_if(map.begin(), map.end(), [](const anim::BoneSlot& slot) { return slot.has_value(); }));
    std::string sequences;
    for (const anim::SequenceInfo& info : anim_set->sequences) {
      if (!sequences.empty()) sequences += ' ';
      sequences += fmt::format("{}({})", info.name, info.frames);
    }
    // A name that is not found gives the same empty value as no name at all. The label below
    // prints the requested text in either case, so it does not prove that the sequence exists; the
    // list of sequences on `err` does.
    const std::optional<std::size_t> sequence =
        command.sequence ? anim::find_name_ci(*anim_set, *command.sequence) : std::nullopt;
    matrices = anim::compute_pose_default(instance, {anim_set.get(), map}, sequence, command.frame);
    label = fmt::format("{} frame {}", core::debug_string(command.sequence),
                        core::float_plain(command.frame));
    err << fmt::format("{} bones, {} mapped; {} sequences: {}\n", instance.bone_names.size(),
                       mapped, anim_set->sequences.size(), sequences);
  } else {
    // The empty binding and empty sequence ask for a pose without animation data, so a mesh whose
    // animation fails to load is still measured and drawn.
    matrices = anim::compute_pose_default(instance, {}, std::nullopt, command.frame);
    label = "reference";
  }
  err << "posing " << label << "\n";
  const std::vector<core::Vec3> posed = anim::skin_vertices(*mesh, matrices);
  const ValueRange posed_z = placed_z_range(placement, posed);
  out << fmt::format("posed {}: vertex z from {} to {} (origin at 0)\n", label, fixed1(posed_z.lo),
                     fixed1(posed_z.hi));

  render::LoaderSceneAssets scene_assets(loader);
  std::optional<render::MeshGeometry> geometry;
  // The geometry builder takes a 32-bit export index. A larger one is left to fail as "no
  // geometry" instead of wrapping, which would turn 4294967296 into export 0.
  if (*mesh_export <= std::numeric_limits<uint32_t>::max()) {
    geometry = render::build_mesh_geometry(scene_assets, package, static_cast<uint32_t>(*mesh_export),
                                           {}, std::span<const core::Vec3>(posed));
  }
  if (!geometry) return core::Err(std::string("no geometry"));
  if (core::env_present(kPoseDebugSwitch)) print_geometry_listing(*geometry, *mesh, loader, package, err);

  // Asked for this late so that the measurements have been written even when no GPU can be had.
  QV7_TRY(const SharedGpu gpu, gpu_source());
  render::DynamicPipelines pipelines = render::create_dynamic_pipelines(*gpu);
  // Textures come from the loader only: answering never renders.
  const render::TextureSource textures = [&loader](const render::TextureKey& key) {
    return load_texture_by_key(loader, key);
  };
  // The identity model matrix means the draw moves nothing by itself; the vertices are placed
  // before they get here.
  const render::DynamicDraw draw{
      .model = core::kMat4Identity,
      .mesh = std::make_shared<const render::GpuMesh>(
          render::upload_mesh(pipelines, *gpu, *geometry, textures)),
      .light = kPoseLight};
  // An empty scene, so that nothing but the posed mesh is drawn.
  const render::SceneRenderer renderer = render::scene_renderer_new(*gpu, render::Scene{});
  const std::vector<uint8_t> pixels = render::render_readback_pose(
      *gpu, kPoseImageSize, kPoseImageSize, pipelines, renderer, draw, kPoseCamera);
  return core::write_png(command.output, kPoseImageSize, kPoseImageSize, pixels);
}

}  // namespace qv7::view
