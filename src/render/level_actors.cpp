/*
 * Decodes single exports of the map package into the few values the scene needs from them. Both
 * entry points first get the export's class chain, decode its properties against that chain, and
 * give ActorUndecodable when decoding fails. For an actor, a fixed order of tests then decides the
 * outcome: deleted, player start, sky zone, own mesh, listed placement. The first match returns,
 * so tags that only a later case uses are not read for an earlier one.
 */
#include "render/level_actors.h"

#include <algorithm>

#include "assets/materials.h"
#include "core/text.h"
#include "package/object.h"
#include "package/props.h"
#include "package/reader.h"

namespace qv7::render {
namespace {

using package::Tag;

// Every name passed to actor_class_is must have this length: a longer or shorter one compares
// false even with itself.
constexpr size_t kActorClassNameLength = 11;

const Tag* tag_named(const package::Package& map, const std::vector<Tag>& tags,
                     std::string_view name) {
  return package::find_tag(map, tags, name, 0);
}

bool flag_set(const package::Package& map, const std::vector<Tag>& tags, std::string_view name) {
  const Tag* tag = tag_named(map, tags, name);
  return tag && tag->bool_value;
}

// A vector or rotator tag read as the asset readers read one, when present.
std::optional<std::array<float, 3>> tag_vector(const Tag* tag) {
  const std::optional<core::Vec3> v = tag ? assets::tag_vector(*tag) : std::nullopt;
  if (!v) return std::nullopt;
  return std::array<float, 3>{v->x, v->y, v->z};
}

std::optional<std::array<int32_t, 3>> tag_rotator(const Tag* tag) {
  return tag ? assets::tag_rotator(*tag) : std::nullopt;
}

// The first element of every "Skins" tag whose count is above zero.
std::vector<package::ObjRef> read_skins(const package::Package& map, const std::vector<Tag>& tags) {
  std::vector<package::ObjRef> skins;
  for (const Tag& tag : tags) {
    if (!core::ascii_iequals(package::name_text(map, tag.name), "Skins")) continue;
    package::Reader reader(tag.data);
    // The count comes before the elements, so it has to be read first even though just one element
    // is kept. A tag with an unreadable count or first element adds nothing, so the result can be
    // shorter than the number of tags.
    auto count = reader.read_compact_index();
    if (!count || *count <= 0) continue;
    auto first = reader.read_compact_index();
    if (first) skins.push_back(*first);
  }
  return skins;
}

}  // namespace

bool actor_class_is(std::string_view class_name, std::string_view expected) {
  return class_name.size() == kActorClassNameLength && expected.size() == kActorClassNameLength &&
         core::ascii_iequals(class_name, expected);
}

ActorOutcome collect_level_actors(package::PackageSet& set, size_t export_index,
                                  const LevelActorContext& context) {
  const package::Package& map = *context.map;
  const package::ClassChain chain = package::class_of_export(set, map, export_index);
  auto decoded = package::decode_export(map, export_index, *chain);
  if (!decoded) return ActorUndecodable{};
  const std::vector<Tag>& tags = decoded->properties;
  if (flag_set(map, tags, "bDeleteMe")) return ActorSkipped{};

  LevelActor actor;
  if (auto location = tag_vector(tag_named(map, tags, "Location"))) actor.location = *location;
  if (auto rotation = tag_rotator(tag_named(map, tags, "Rotation"))) actor.rotation = *rotation;

  // One matching name anywhere in the chain makes a player start, whereas the sky zone test below
  // looks at the first name alone.
  for (const std::string& name : *chain) {
    if (actor_class_is(name, "PlayerStart")) {
      actor.is_player_start = true;
      return actor;
    }
  }
  if (!chain->empty() && actor_class_is(chain->front(), "SkyZoneInfo")) {
    actor.draw_scale = kSkyZoneDrawScale;
    return actor;
  }
  const Tag* mesh = tag_named(map, tags, "StaticMesh");
  const auto mesh_ref = mesh ? package::tag_object_ref(*mesh) : std::nullopt;
  if (mesh_ref) {
    if (flag_set(map, tags, "bHidden")) return ActorSkipped{};
    actor.static_mesh = *mesh_ref;
    if (const Tag* scale = tag_named(map, tags, "DrawScale")) {
      if (auto value = package::tag_f32(*scale)) actor.draw_scale = *value;
    }
    if (auto scale_3d = tag_vector(tag_named(map, tags, "DrawScale3D"))) actor.draw_scale_3d = *scale_3d;
    actor.skins = read_skins(map, tags);
    if (const Tag* instance = tag_named(map, tags, "StaticMeshInstance")) {
      actor.static_mesh_instance = package::tag_object_ref(*instance);
    }
    return actor;
  }
  // An actor without a mesh reference of its own still counts when the placements list its export.
  // It carries location and rotation, and its mesh fields keep their defaults.
  if (context.placements.contains(export_index)) return actor;
  return ActorSkipped{};
}

QuadBitmapOutcome read_quad_visibility_bitmap(package::PackageSet& set,
                                              const package::SharedPackage& map,
                                              size_t export_index) {
  const package::ClassChain chain = package::class_of_export(set, *map, export_index);
  auto decoded = package::decode_export(*map, export_index, *chain);
  if (!decoded) return ActorUndecodable{};
  const Tag* tag = tag_named(*map, decoded->properties, "QuadVisibilityBitmap");
  if (!tag) return BitmapAbsent{};
  std::vector<uint32_t> words;
  package::Reader reader(tag->data);
  const auto count = reader.read_compact_index();
  if (!count || *count <= 0) return words;
  // Bounding by the bytes left keeps a huge count from reserving memory and lets each read below
  // be dereferenced unchecked: a count of 10 with 22 bytes left gives 5 words.
  const size_t readable = std::min<size_t>(static_cast<size_t>(*count), reader.remaining() / 4);
  words.reserve(readable);
  for (size_t i = 0; i < readable; ++i) words.push_back(*reader.read_u32());
  return words;
}

}  // namespace qv7::render
