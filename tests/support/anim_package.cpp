/*
 * Builds packages of skeletal meshes and animations through one shared package writer. Adding a
 * mesh or an animation imports its engine class, creates the export and then hands over a closure
 * that writes the native data. Names are indices into that writer's package, so bones and
 * sequences made with one writer must not go into another's.
 */
#include "support/anim_package.h"

#include <utility>

#include "support/demo_game.h"
#include "support/demo_game_tags.h"
#include "support/native_mesh_writer.h"

namespace qv7::testing {

namespace {

// Object flags of mesh and animation exports.
constexpr std::uint32_t kAnimObjectFlags = 0x00070004;

}  // namespace

AnimPackageWriter::AnimPackageWriter(std::uint16_t file_version) {
  w_.builder().file_version(file_version).package_flags(0x1);
}

ObjRef AnimPackageWriter::add_animation(std::string_view name, const assets::MeshAnimationData& data) {
  const ObjRef ref = w_.add_object(w_.import_class(kDemoEnginePackage, "MeshAnimation"), 0, name, {}, kAnimObjectFlags);
  // The closure keeps its own copy of `data`, so the caller may change or drop the original
  // afterwards.
  demo::append_native(w_, ref, [data](ByteWriter& out, std::uint64_t) { write_mesh_animation(out, data); });
  return ref;
}

ObjRef AnimPackageWriter::add_skeletal_mesh(std::string_view name, assets::SkeletalMeshData mesh, ObjRef animation,
                                             ObjRef outer) {
  // Replaces any animation the caller left in `mesh`, even when `animation` is 0, and must precede
  // the move into the closure below.
  mesh.animation = animation;
  const ObjRef ref =
      w_.add_object(w_.import_class(kDemoEnginePackage, "SkeletalMesh"), outer, name, {}, kAnimObjectFlags);
  demo::append_native(w_, ref, [mesh = std::move(mesh)](ByteWriter& out, std::uint64_t base) {
    write_skeletal_mesh(out, mesh, base);
  });
  return ref;
}

ObjRef AnimPackageWriter::add_husk(std::string_view class_name, std::string_view name) {
  return w_.add_object(w_.import_class(kDemoEnginePackage, class_name), 0, name, {}, kAnimObjectFlags);
}

ByteVec AnimPackageWriter::build() const { return w_.build().bytes; }

assets::RefBone ref_bone(AnimPackageWriter& w, std::string_view name, core::Vec3 position, std::int32_t parent,
                         assets::Vec4 orientation) {
  return {.name = w.name(name), .orientation = orientation, .position = position, .parent = parent};
}

assets::AnimBone anim_bone(AnimPackageWriter& w, std::string_view name) { return {.name = w.name(name)}; }

// Only these three fields are filled; the rest keep their defaults until the caller sets them.
assets::AnimSequence anim_sequence(AnimPackageWriter& w, std::string_view name, std::uint32_t frames, float rate) {
  assets::AnimSequence s;
  s.name = w.name(name);
  s.frame_count = frames;
  s.rate = rate;
  return s;
}

}  // namespace qv7::testing
