/*
 * Turns the World's actors into the draws of one frame. fill_live_draw_list copies the actor list
 * and passes each actor to live_draw_of, which filters it, finds its mesh and takes a GPU mesh
 * from skinned_mesh for a skeletal asset or from unskinned_mesh otherwise. Both work through the
 * DrawCaches kept between frames: unskinned uploads are shared by mesh and skins, while a skinned
 * actor has its own entry, whose vertices repose rewrites when pose_signature gives a new value.
 * Entries of dead actors are dropped after the walk.
 */
#include "view/draw_list.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "anim/pose.h"
#include "assets/materials.h"
#include "core/env.h"
#include "core/fast_hash.h"
#include "core/numeric.h"
#include "package/set.h"
#include "render/loader_scene_assets.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "view/static_inputs.h"
#include "world/anim/anim_state.h"
#include "world/anim/idle_pose.h"
#include "world/lib/draw_type.h"
#include "world/lib/placement.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

using script::ObjId;

// A live actor's light is capped here before it is halved.
constexpr float kMaxLiveLight = 1.25f;
constexpr float kHalfLight = 0.5f;
// Mixes the tween fraction into the signature.
constexpr uint64_t kTweenMix = 0x9E3779B9;
// These three fold the blend layers into the signature's h word; see the loop over the channels in
// pose_signature.
constexpr uint64_t kLayerMultiplier = 1000003;
constexpr uint64_t kLayerStep = 31;
constexpr unsigned kLayerWeightShift = 20;
// Keeps thousandths of a rotation override's alpha in the signature: 0.5 counts as 500, and a
// change too small to alter that whole number goes unnoticed.
constexpr float kOverrideAlphaScale = 1000.0f;
constexpr std::string_view kUploadDebugSwitch = "QV7_UPLOAD_DEBUG";

using ObjectSource = std::optional<std::pair<package::SharedPackage, uint64_t>>;

// The four flags and the draw type, resolved once per list.
struct LiveSlots {
  world::PropertySlot hidden;
  world::PropertySlot special_hidden;
  world::PropertySlot draw_type;
  world::PropertySlot is_static;
};

// Reads the actor's Skins by position. An element that names no object still takes a slot, so
// later skins keep their index; a value that is not an array gives no slots, and of 300 elements
// the first 256 are read.
std::vector<std::optional<ObjId>> skin_slots_of(script::Vm& vm, ObjId actor) {
  std::vector<std::optional<ObjId>> slots;
  const script::Value& skins = world::property_ref(vm, actor, "Skins");
  if (!skins.is(script::ValueTag::Array)) return slots;
  const std::span<const script::Value> elements = skins.as_array();
  for (const script::Value& element : elements.first(std::min(elements.size(), kMaxSkinSlots))) {
    slots.push_back(script::arg_object(element));
  }
  return slots;
}

// Each skin slot's package and export, loaded once for the key and the
// overrides.
std::vector<ObjectSource> skin_sources_of(script::Vm& vm, const std::vector<std::optional<ObjId>>& skins) {
  std::vector<ObjectSource> sources;
  sources.reserve(skins.size());
  for (const std::optional<ObjId>& skin : skins) {
    sources.push_back(skin ? object_package(vm, *skin) : std::nullopt);
  }
  return sources;
}

// Turns skin sources into the references the geometry builder takes. These count exports from one,
// so export 4 becomes 5, and 0 is left for a slot without a source. The strict comparison keeps
// the added one from overflowing ObjRef.
render::SkinList skin_overrides(const std::vector<ObjectSource>& sources, const package::SharedPackage& mesh_package) {
  render::SkinList overrides;
  overrides.reserve(sources.size());
  for (const ObjectSource& source : sources) {
    if (source && source->second < std::numeric_limits<package::ObjRef>::max()) {
      overrides.push_back({source->first, static_cast<package::ObjRef>(source->second + 1)});
    } else {
      overrides.push_back({mesh_package, 0});
    }
  }
  return overrides;
}

// Builds geometry on the CPU, with nothing cached here. The counter goes up before the range
// check, so a refused index counts as a try. An index beyond 32 bits is refused because the cast
// would cut it down to some other export.
std::optional<render::MeshGeometry> plain_geometry(const LiveDrawInputs& in, const package::SharedPackage& package,
                                                   uint64_t export_index, const render::SkinList& overrides) {
  ++in.caches.geometry_builds;
  if (export_index > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  render::LoaderSceneAssets assets(in.loader);
  return render::build_mesh_geometry_plain(assets, package, static_cast<uint32_t>(export_index), overrides);
}

std::shared_ptr<const render::GpuMesh> upload(const LiveDrawInputs& in, const render::MeshGeometry& geometry) {
  assets::Loader& loader = in.loader;
  const render::TextureSource source = [&loader](const render::TextureKey& key) {
    return load_texture_by_key(loader, key);
  };
  return std::make_shared<const render::GpuMesh>(render::upload_mesh(in.pipelines, in.gpu, geometry, source));
}

// Finds or makes the upload shared by actors with the same mesh and skins. It also serves a
// skeletal mesh whose own upload failed.
std::shared_ptr<const render::GpuMesh> unskinned_mesh(const LiveDrawInputs& in, const ObjectSource& mesh,
                                                      const std::vector<ObjectSource>& skins) {
  if (!mesh) return nullptr;
  // Keyed by package name and export index, not by ObjId, so different objects that stand for the
  // same export share one upload. Empty skin slots stay in the key, since position decides which
  // material a skin replaces.
  MeshUploadKey key{assets::lowercase_key(mesh->first->name, mesh->second), {}};
  for (const ObjectSource& skin : skins) {
    key.skins.push_back(skin ? std::optional(assets::lowercase_key(skin->first->name, skin->second)) : std::nullopt);
  }
  if (const auto known = in.caches.static_uploads.find(key); known != in.caches.static_uploads.end()) {
    return known->second;
  }
  const std::optional<render::MeshGeometry> geometry =
      plain_geometry(in, mesh->first, mesh->second, skin_overrides(skins, mesh->first));
  std::shared_ptr<const render::GpuMesh> uploaded = geometry ? upload(in, *geometry) : nullptr;
  if (in.caches.static_uploads.size() < kMaxKeptMeshUploads) {
    in.caches.static_uploads.insert_or_assign(std::move(key), uploaded);
  }
  return uploaded;
}

// What a skinned actor is drawn with, besides its caches.
struct SkinnedRequest {
  ObjId actor;
  ObjId mesh;
  // The references borrow from live_draw_of's locals, so a request must not outlive that call;
  // what has to last is copied into the entry by upload_skinned.
  const ObjectSource& source;  // set
  const assets::Asset& asset;
  const assets::SkeletalMeshData& data;
  const std::vector<std::optional<ObjId>>& skins;
};

// Says for the debug line whether the actor had an entry, and if so whether its mesh and skins
// were the same: "Some((true, false))" means only the skins changed. It has to run before
// upload_skinned replaces the entry, or both would read true.
std::string upload_history(const DrawCaches& caches, const SkinnedRequest& request) {
  const auto old = caches.skinned_actors.find(request.actor);
  if (old == caches.skinned_actors.end()) return "None";
  return fmt::format("Some(({}, {}))", old->second.mesh == request.mesh, old->second.skins == request.skins);
}

// A new upload for the actor, replacing its entry; false when the geometry
// does not build.
bool upload_skinned(const LiveDrawInputs& in, const SkinnedRequest& request,
                    const std::vector<ObjectSource>& skin_sources) {
  const package::SharedPackage& package = request.source->first;
  const assets::AssetKey key = assets::lowercase_key(package->name, request.source->second);
  // The lookup adds a null pointer for a new key, which the next line fills. Actors with the same
  // mesh export then share one skeleton instance.
  std::shared_ptr<const anim::SkeletalInstance>& instance = in.caches.skeletal_instances[key];
  if (!instance) instance = std::make_shared<const anim::SkeletalInstance>(anim::build_mesh_instance(request.data, *package));
  std::optional<render::MeshGeometry> geometry =
      plain_geometry(in, package, request.source->second, skin_overrides(skin_sources, package));
  // Leaving before the entry is stored means an entry in skinned_actors has a GPU mesh, which
  // repose dereferences without a check.
  if (!geometry) return false;
  std::shared_ptr<const render::GpuMesh> gpu_mesh = upload(in, *geometry);
  ++in.caches.skinned_upload_count;
  if (core::env_present(kUploadDebugSwitch)) {
    in.err << fmt::format("upload skinned actor ObjId({}) mesh ObjId({}) (same mesh, same skins before: {})\n",
                          request.actor.index, request.mesh.index, upload_history(in.caches, request));
  }
  // The entry's pose stays Unposed, so skinned_mesh goes on to pose the new mesh before it is
  // first drawn. Replacing the whole entry also drops the bone maps made for the old mesh.
  SkinnedActorEntry entry;
  entry.geometry = std::move(*geometry);
  entry.skins = request.skins;
  entry.gpu_mesh = std::move(gpu_mesh);
  // Keeps the skeletal data within reach of later frames, when repose skins from it again.
  entry.mesh_asset = request.asset;
  entry.instance = instance;
  entry.mesh = request.mesh;
  in.caches.skinned_actors.insert_or_assign(request.actor, std::move(entry));
  return true;
}

// Computes bone matrices and rewrites the actor's GPU vertices in place. Vertices are skinned from
// the asset's data each time, not from the last pose, so errors do not build up over frames. The
// entry needs its instance and GPU mesh set beforehand.
void repose(const LiveDrawInputs& in, SkinnedActorEntry& entry, const world::ActorAnimState* state,
            const assets::SkeletalMeshData& data) {
  ++in.caches.poses;
  std::vector<anim::BoneMatrix> matrices;
  if (state && state->anim_data) {
    const anim::SharedAnimSet& set = state->anim_data;
    // A null held pointer marks a set this entry has not met, so bone names are matched once per
    // set. Holding the set also stops its address from being reused by another set, which would
    // pick up the wrong map.
    auto& [held, map] = entry.bone_maps[set.get()];
    if (!held) {
      held = set;
      map = anim::map_bone_names(set->bone_names, *entry.instance);
    }
    const std::span<const world::AnimChannel> channels(state->channels);
    const std::vector<anim::PoseLayer> layers = world::collect_active_channels(channels, 1, *entry.instance);
    matrices = anim::compute_pose_blended(*entry.instance, {set.get(), map}, world::channel_pose_request(channels),
                                          layers, {});
  } else {
    // Without a state or a linked animation set there are no sequences to sample, so the mesh
    // takes its default pose.
    matrices = anim::compute_pose_default(*entry.instance, {}, std::nullopt, 0.0f);
  }
  const std::vector<core::Vec3> posed = anim::skin_vertices(data, matrices);
  render::pose_section_vertices(in.gpu, *entry.gpu_mesh, entry.geometry, posed);
}

// Reuses the actor's entry while its mesh and skin objects are unchanged and uploads a new one
// otherwise. Then it compares pose signatures, so an actor that stands still costs no skinning. If
// the geometry does not build, the shared unskinned path decides the result.
std::shared_ptr<const render::GpuMesh> skinned_mesh(const LiveDrawInputs& in, const SkinnedRequest& request) {
  const auto known = in.caches.skinned_actors.find(request.actor);
  const bool reusable = known != in.caches.skinned_actors.end() && known->second.mesh == request.mesh &&
                        known->second.skins == request.skins;
  if (!reusable) {
    // Only a new upload reads the skins' packages.
    const std::vector<ObjectSource> skin_sources = skin_sources_of(in.vm, request.skins);
    if (!upload_skinned(in, request, skin_sources)) return unskinned_mesh(in, request.source, skin_sources);
  }
  SkinnedActorEntry& entry = in.caches.skinned_actors.at(request.actor);

  // Nothing below runs script code, so the state is read in place.
  const world::ActorAnimState* state = world::find_anim_state(world::world_of(in.vm), request.actor);
  const PoseSignature signature = pose_signature(state);
  if (signature == entry.pose) return entry.gpu_mesh;
  // The upload took the asset only as a skeletal mesh.
  repose(in, entry, state, *assets::native_as<assets::SkeletalMeshData>(entry.mesh_asset));
  // Stored after the rewrite, so the signature describes the vertices now in the GPU mesh.
  entry.pose = signature;
  return entry.gpu_mesh;
}

// One light for the whole actor, sampled at its Location. Each component is capped and then
// halved: 2.0 becomes 1.25 and then 0.625, while 0.8 becomes 0.4.
core::Vec3 live_light(const LiveDrawInputs& in, ObjId actor) {
  if (!in.lights) return {kHalfLight, kHalfLight, kHalfLight};
  const core::Vec3 at = script::arg_vector(world::property_ref(in.vm, actor, "Location"));
  const core::Vec3 c = render::lights_near_point(*in.lights, at);
  return {std::min(c.x, kMaxLiveLight) * kHalfLight, std::min(c.y, kMaxLiveLight) * kHalfLight,
          std::min(c.z, kMaxLiveLight) * kHalfLight};
}

// Makes the actor's draw, or none if it is left out of this frame. The cheap flag tests come
// first, so a hidden or destroyed actor costs no mesh lookup, asset load or light sampling.
std::optional<render::DynamicDraw> live_draw_of(const LiveDrawInputs& in, const LiveSlots& slots, ObjId actor) {
  script::Vm& vm = in.vm;
  if (vm.db.objects.at(actor).destroyed) return std::nullopt;
  const uint8_t draw_type = core::low_byte(script::arg_int(world::property_slot_ref(vm, actor, slots.draw_type)));
  if (draw_type != world::kDrawTypeMesh && draw_type != world::kDrawTypeStaticMesh) return std::nullopt;
  // bStatic counts for static meshes alone; an actor of the other draw type is drawn even with it
  // set.
  if (draw_type == world::kDrawTypeStaticMesh && script::arg_bool(world::property_slot_ref(vm, actor, slots.is_static))) {
    return std::nullopt;
  }
  if (script::arg_bool(world::property_slot_ref(vm, actor, slots.hidden)) ||
      script::arg_bool(world::property_slot_ref(vm, actor, slots.special_hidden))) {
    return std::nullopt;
  }
  const script::NameText mesh_property =
      draw_type == world::kDrawTypeMesh ? script::NameText("Mesh") : script::NameText("StaticMesh");
  const std::optional<ObjId> mesh = script::arg_object(world::property_ref(vm, actor, mesh_property));
  if (!mesh) return std::nullopt;
  const std::vector<std::optional<ObjId>> skins = skin_slots_of(vm, actor);
  const ObjectSource source = object_package(vm, *mesh);

  std::shared_ptr<const render::GpuMesh> gpu_mesh;
  assets::Asset asset;
  // For a static mesh the asset stays empty, so the test below sends it down the unskinned path,
  // along with mesh assets that are not skeletal.
  if (draw_type == world::kDrawTypeMesh && source) asset = assets::load_asset(in.loader, source->first, source->second);
  if (const auto* skeletal = assets::native_as<assets::SkeletalMeshData>(asset)) {
    gpu_mesh = skinned_mesh(in, {actor, *mesh, source, asset, *skeletal, skins});
  } else {
    gpu_mesh = unskinned_mesh(in, source, skin_sources_of(vm, skins));
  }
  // Null covers both a mesh whose package was not found and one whose geometry did not build.
  if (!gpu_mesh) return std::nullopt;

  const core::Vec3 offset = draw_type == world::kDrawTypeMesh
                                ? world::mesh_pivot_offset(vm, actor)
                                : script::arg_vector(world::property_ref(vm, actor, "PrePivot"));
  return render::DynamicDraw{.model = world::actor_draw_transform(vm, actor, offset),
                             .mesh = std::move(gpu_mesh),
                             .light = live_light(in, actor)};
}

}  // namespace

// Only narrows the search, since the map still compares whole keys. Adding 1 to a skin's hash sets
// a skin that hashes to 0 apart from an empty slot.
std::size_t MeshUploadKeyHash::operator()(const MeshUploadKey& key) const {
  std::size_t h = asset(key.mesh);
  for (const std::optional<assets::AssetKey>& skin : key.skins) {
    h = static_cast<std::size_t>(core::fast_hash_add(h, skin ? asset(*skin) + 1 : 0));
  }
  return h;
}

render::SharedTextureImage load_texture_by_key(assets::Loader& loader, const render::TextureKey& key) {
  auto holder = package::package_set_load(loader.package_set(), key.package);
  if (!holder) return nullptr;
  return assets::texture_rgba(loader, *holder, key.export_);
}

// Boils the animation state down to a few words that are cheap to compare. Floats go in by their
// bits, so a NaN frame equals itself and does not force a new pose on every frame.
PoseSignature pose_signature(const world::ActorAnimState* state) {
  PoseSignature out{.state = {PoseState::Kind::NoSequence, 0}};
  if (!state) return out;
  uint32_t frame_bits = 0;
  uint64_t tween_term = 0;
  if (!state->channels.empty()) {
    const world::AnimChannel& base = state->channels[0];
    if (base.sequence) out.state = {PoseState::Kind::Sequence, *base.sequence};
    frame_bits = std::bit_cast<uint32_t>(base.frame);
    if (base.tween_from && base.tween_time > base.tween_elapsed) {
      const uint64_t b = std::bit_cast<uint32_t>(world::fraction_clamped(base));
      // The extra kTweenMix keeps the term from being 0 at the start of a tween: fraction 0 has
      // bits 0 and gives 0 + 0x9E3779B9, which differs from no tween at all.
      tween_term = b * kTweenMix + kTweenMix;
    }
  }
  uint64_t k = 0;
  for (std::size_t i = 1; i < state->channels.size(); ++i) {
    const world::AnimChannel& channel = state->channels[i];
    // The negated comparison also skips a NaN alpha, which a plain less-or-equal test would let
    // through.
    if (!channel.sequence || !(channel.blend_alpha > anim::kMinLayerWeight)) continue;
    const uint64_t w = std::bit_cast<uint32_t>(channel.blend_alpha * world::fraction_clamped(channel));
    const uint64_t f = std::bit_cast<uint32_t>(channel.frame);
    // Multiplying the earlier value makes the order of layers count, and the + 1 lets sequence 0
    // leave a trace: as first layer it gives (0 + 0 + 1) * 31 = 31 before weight and frame are
    // added. The 32-bit weight shifted by 20 still fits in 64 bits.
    k = (k * kLayerMultiplier + *channel.sequence + 1) * kLayerStep + ((w << kLayerWeightShift) ^ f);
  }
  uint64_t s = 0;
  for (const anim::BoneRotationOverride& rotation : state->bone_rotations) {
    // The casts wrap a negative angle to 32 bits, so a pitch of -1 adds 4294967295. Sums past 32
    // bits are cut when g is formed.
    s += uint64_t{static_cast<uint32_t>(rotation.pitch)} + static_cast<uint32_t>(rotation.yaw) +
         static_cast<uint32_t>(rotation.roll) +
         static_cast<uint64_t>(core::float_to_i64_saturating(rotation.alpha * kOverrideAlphaScale));
  }
  out.g = frame_bits ^ static_cast<uint32_t>(s);
  out.h = k ^ tween_term;
  return out;
}

// For a single list; the actor copy is thrown away, so repeated callers do better with
// fill_live_draw_list and buffers they keep.
std::vector<render::DynamicDraw> build_live_draw_list(const LiveDrawInputs& in) {
  std::vector<ObjId> actors;
  std::vector<render::DynamicDraw> draws;
  fill_live_draw_list(in, actors, draws);
  return draws;
}

void fill_live_draw_list(const LiveDrawInputs& in, std::vector<ObjId>& actors,
                         std::vector<render::DynamicDraw>& draws) {
  // Resolved once here so that live_draw_of does not look these four names up again for every
  // actor.
  const LiveSlots slots{world::actor_property_slot(in.vm, "bHidden"),
                        world::actor_property_slot(in.vm, "bSpecialHidden"),
                        world::actor_property_slot(in.vm, "DrawType"), world::actor_property_slot(in.vm, "bStatic")};
  // A copy: the list may change under the walk, and the copy's room is kept.
  const std::vector<ObjId>& listed = world::world_of(in.vm).actors;
  actors.assign(listed.begin(), listed.end());
  draws.clear();
  for (const ObjId actor : actors) {
    if (std::optional<render::DynamicDraw> draw = live_draw_of(in, slots, actor)) draws.push_back(std::move(*draw));
  }
  // A destroyed actor never comes back: its mesh goes, so that a level that
  // spawns and destroys skinned actors frame after frame keeps one mesh per
  // live actor.
  std::erase_if(in.caches.skinned_actors,
                [&in](const auto& entry) { return !script::vm_object_live(in.vm, entry.first); });
}

}  // namespace qv7::view
