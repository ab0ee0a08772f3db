#pragma once
// The live actors of a play frame: every actor of the World that draws as a
// mesh (draw type 2) or as a static mesh that is not static (draw type 8),
// as one DynamicDraw each, in actor-list order. GPU meshes come through
// caches kept for the whole command: an unskinned mesh is uploaded once per
// mesh and skins; a skeletal mesh gets a GPU mesh per actor, whose vertices
// are rewritten only when the actor's animation signature changes.
//
//   DrawCaches caches;
//   LiveDrawInputs in{vm, loader, gpu, pipelines, caches, lights, err};
//   std::vector<render::DynamicDraw> draws = build_live_draw_list(in);

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "anim/skeleton.h"
#include "assets/loader.h"
#include "render/dynamic.h"
#include "render/light_set.h"
#include "render/mesh_geometry.h"
#include "script/ids.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
}

namespace qv7::view {

// An unskinned upload: the mesh's own export and one slot per Skins slot
// (the skin's own export; none when it names no object or its package does
// not load).
struct MeshUploadKey {
  assets::AssetKey mesh;
  std::vector<std::optional<assets::AssetKey>> skins;
  bool operator==(const MeshUploadKey&) const = default;
};

struct MeshUploadKeyHash {
  std::size_t operator()(const MeshUploadKey& key) const;
  assets::AssetKeyHash asset;
};

// The channel-0 part of the signature of an actor's current pose.
struct PoseState {
  enum class Kind : uint8_t { Unposed, NoSequence, Sequence };
  Kind kind = Kind::Unposed;
  uint64_t sequence = 0;  // with Kind::Sequence
  bool operator==(const PoseState&) const = default;
};

// The signature of a skeletal pose: channel 0's part, and the g and h words.
struct PoseSignature {
  PoseState state{};
  uint32_t g = 0;
  uint64_t h = 0;
  bool operator==(const PoseSignature&) const = default;
};

struct SkinnedActorEntry {
  PoseSignature pose{};  // Unposed until first posed
  render::MeshGeometry geometry;  // unposed, with this actor's skins
  // Bone maps from a linked animation set to this mesh, by the set's address
  // (the set is held here, so the address stays its own).
  std::unordered_map<const anim::AnimSet*, std::pair<anim::SharedAnimSet, anim::BoneMap>> bone_maps;
  std::vector<std::optional<script::ObjId>> skins;
  std::shared_ptr<const render::GpuMesh> gpu_mesh;
  assets::Asset mesh_asset;
  std::shared_ptr<const anim::SkeletalInstance> instance;
  script::ObjId mesh{};
};

// An actor's skins past this many slots are not read (a mesh has a few
// materials; a script's Skins array may hold a million), and the caches keep
// at most kMaxKeptMeshUploads unskinned uploads: past them a new one serves
// its frame alone.
inline constexpr size_t kMaxSkinSlots = 256;
inline constexpr size_t kMaxKeptMeshUploads = 1024;

// Kept by the play command across every draw list it builds; nothing is
// removed but the meshes of destroyed actors. Only lookups by key are made.
struct DrawCaches {
  // A null value records a mesh whose geometry did not build: not retried.
  std::unordered_map<MeshUploadKey, std::shared_ptr<const render::GpuMesh>, MeshUploadKeyHash> static_uploads;
  std::unordered_map<script::ObjId, SkinnedActorEntry, script::IdHash> skinned_actors;
  std::unordered_map<assets::AssetKey, std::shared_ptr<const anim::SkeletalInstance>, assets::AssetKeyHash>
      skeletal_instances;
  uint64_t skinned_upload_count = 0;
  // Counted for tests: geometry builds tried, and skinned actors re-posed.
  uint64_t geometry_builds = 0;
  uint64_t poses = 0;
};

struct LiveDrawInputs {
  script::Vm& vm;
  assets::Loader& loader;
  const render::Gpu& gpu;
  render::DynamicPipelines& pipelines;
  DrawCaches& caches;
  const render::LightSet* lights = nullptr;  // none: every draw at light 0.5
  std::ostream& err;                         // QV7_UPLOAD_DEBUG lines
};

// The texture source of mesh uploads: the package by name through the
// loader's set, then the export's top mip; none when either fails. Never
// renders.
render::SharedTextureImage load_texture_by_key(assets::Loader& loader, const render::TextureKey& key);

// The skeletal pose signature of an actor's animation state (none: no
// state): channel 0's part, and the g and h words compared with the
// entry's. Never Unposed, so it never matches an entry not yet posed.
PoseSignature pose_signature(const world::ActorAnimState* state);

// Stops with "no world loaded" when no level is loaded.
std::vector<render::DynamicDraw> build_live_draw_list(const LiveDrawInputs& in);
// The same list into `draws` (emptied first), with `actors` as the walk's
// copy of the actor list: a caller drawing frame after frame keeps both, so
// a frame allocates nothing in proportion to the level's actors.
void fill_live_draw_list(const LiveDrawInputs& in, std::vector<script::ObjId>& actors,
                         std::vector<render::DynamicDraw>& draws);

}  // namespace qv7::view
