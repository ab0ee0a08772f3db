#pragma once
// Packages of skeletal meshes and their animations, in the real layout:
// each export's tagged property list (empty), then its native data. Bone
// and sequence names are interned in the package being written.
//
//   AnimPackageWriter w;
//   assets::MeshAnimationData moves;
//   moves.bones = {anim_bone(w, "Root")};
//   moves.sequences = {anim_sequence(w, "Walk", 30, 30)};
//   ObjRef walk = w.add_animation("FigureAnim", moves);
//   w.add_skeletal_mesh("Figure", mesh, walk);
//   game.file("Animations/Figures.ukx", w.build());

#include <cstdint>
#include <string_view>

#include "assets/mesh_animation.h"
#include "assets/skeletal_mesh.h"
#include "core/vec3.h"
#include "support/script_package.h"

namespace qv7::testing {

class AnimPackageWriter {
 public:
  // `file_version` as the package header states it.
  explicit AnimPackageWriter(std::uint16_t file_version = 128);

  // The name index of a bone or sequence name.
  std::int32_t name(std::string_view text) { return w_.name(text); }

  // A "MeshAnimation" export holding `data`.
  ObjRef add_animation(std::string_view name, const assets::MeshAnimationData& data);
  // A "SkeletalMesh" export holding `mesh`, its default animation set to
  // `animation` (a reference of this package; 0 for none), inside `outer`
  // (0: at the package's top).
  ObjRef add_skeletal_mesh(std::string_view name, assets::SkeletalMeshData mesh, ObjRef animation,
                           ObjRef outer = 0);
  // An export of that class of the engine package whose body is only its
  // (empty) property list: no native data to decode.
  ObjRef add_husk(std::string_view class_name, std::string_view name);

  ScriptPackageWriter& writer() { return w_; }
  ByteVec build() const;

 private:
  ScriptPackageWriter w_;
};

assets::RefBone ref_bone(AnimPackageWriter& w, std::string_view name, core::Vec3 position,
                         std::int32_t parent, assets::Vec4 orientation = {0, 0, 0, 1});
assets::AnimBone anim_bone(AnimPackageWriter& w, std::string_view name);
assets::AnimSequence anim_sequence(AnimPackageWriter& w, std::string_view name, std::uint32_t frames,
                                   float rate);

}  // namespace qv7::testing
