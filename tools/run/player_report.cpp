/*
 * Writes the state of the player, and on request of the world, as text lines, reading most values
 * from script properties by name. report_player drives the rest: controller lines first, then the
 * pawn's animation, the switched world reports, the HUD and GUI reports and the pawn's own values.
 * It is more than a reader, since the click sequence and the PlayerCalcView event act on the game
 * in the middle of it, so the order of the calls decides which state a line shows. The two list
 * functions at the end stand apart and print nothing.
 */
#include "run/player_report.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "anim/skeleton.h"
#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/numeric.h"
#include "core/vec3_text.h"
#include "run/gui_reports.h"
#include "run/runner_names.h"
#include "run/scenario_values.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/attachments.h"
#include "world/collision/actor_readings.h"
#include "world/lib/class_query.h"
#include "world/lib/draw_type.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;
using script::ValueTag;

// Read by name and printed one to a line in this order; changing the order changes the report.
constexpr std::array<std::string_view, 7> kControllerValues = {
    "aBaseY", "aForward", "aStrafe", "bMovePawn", "bUpdatePosition", "bCanMove", "Pawn"};
constexpr std::array<std::string_view, 6> kPawnValues = {
    "Acceleration", "Velocity", "GroundSpeed", "AccelRate", "Controller", "AnimSequence"};
constexpr std::array<std::string_view, 7> kZoneProperties = {
    "AmbientBrightness", "AmbientHue",       "AmbientSaturation", "AmbientVector",
    "DistanceFogColor",  "DistanceFogStart", "DistanceFogEnd"};
// The slots tried in the Layers array. Unused ones are skipped but keep their number, so textures
// in slots 0 and 3 print as layer 0 and layer 3.
constexpr std::int64_t kTerrainLayerSlots = 32;
// The members of a terrain layer struct that the report prints.
constexpr std::size_t kLayerTexture = 0;
// Members are reached by position, so these numbers must follow the order in which the script
// struct declares them.
constexpr std::size_t kLayerAlphaMap = 1;
constexpr std::size_t kLayerUScale = 2;
constexpr std::size_t kLayerVScale = 3;
constexpr std::size_t kLayerAxis = 6;
constexpr std::size_t kLayerMatrix = 9;
constexpr std::string_view kFireSpellName = "EmbrixcastFireSpell";

// The object a value refers to, by its name as reports show it.
std::optional<std::string> referenced_name(script::Vm& vm, const Value& value) {
  const std::optional<ObjId> object = script::arg_object(value);
  if (!object) return std::nullopt;
  return script::object_name(vm.db, *object);
}

// Some(<text>) around a debug text already written, or None.
std::string some_or_none(const std::optional<std::string>& debug_text) {
  return debug_text ? fmt::format("Some({})", *debug_text) : std::string("None");
}

// Prints no line at all when the pawn has no animation state or no channel, unlike
// channel_zero_text, which writes None in that case.
void print_channel_zero(script::Vm& vm, ObjId pawn, std::ostream& out) {
  const world::ActorAnimState* state = world::find_anim_state(world::world_of(vm), pawn);
  if (!state || state->channels.empty()) return;
  // A copy, so the values printed below do not depend on the channel list staying in place while
  // the animation data is fetched.
  const world::AnimChannel channel = state->channels[0];
  std::optional<std::string> sequence;
  // The channel stores only an index; the name comes from the pawn's animation set. Without an
  // index or a set the sequence prints as none, while the frame and rate are still shown.
  if (channel.sequence) {
    const anim::SharedAnimSet set = world::actor_anim_data(vm, pawn);
    // A sequence index past the current mesh's list names nothing.
    if (set && *channel.sequence < set->sequences.size()) sequence = set->sequences[*channel.sequence].name;
  }
  out << fmt::format("  pawn anim channel 0: {} frame {} rate {} looping {} playing {}\n",
                     core::debug_string(sequence), core::float_fixed(channel.frame, 1),
                     core::float_fixed(channel.rate, 1), channel.looping, channel.playing);
}

void report_zones(script::Vm& vm, std::ostream& out) {
  // If no class of this name is loaded there can be no zones, and the report stays empty.
  const std::optional<script::EntryIndex> zone = vm.db.find_class_by_name("ZoneInfo");
  if (!zone) return;
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : world::filter_actors_of_class(vm, actors, *zone)) {
    std::string joined;
    for (const std::string_view name : kZoneProperties) {
      // The text is empty only before the first property, so a space falls between pairs and not
      // in front.
      if (!joined.empty()) joined += ' ';
      joined += fmt::format("{}={}", name, property_debug_text(vm, actor, name));
    }
    out << fmt::format("  zone {}: {}\n", script::object_name(vm.db, actor), joined);
  }
}

// A struct with fewer members than expected gives the debug text of an empty value for a position
// past its end, so the layer line keeps all its fields.
std::string member_text(const Value& layer, std::size_t i) {
  return i < layer.member_count() ? layer.visit_member(i, [](const Value& m) { return script::debug_text(m); })
                                  : script::debug_text(Value());
}

// A member past the end and a member that refers to no object give the same answer, none.
std::optional<std::string> member_object_name(script::Vm& vm, const Value& layer, std::size_t i) {
  if (i >= layer.member_count()) return std::nullopt;
  return layer.visit_member(i, [&](const Value& m) { return referenced_name(vm, m); });
}

void report_terrain_layers(script::Vm& vm, ObjId terrain, std::ostream& out) {
  const world::StaticArraySlot layers = world::find_static_array(vm, terrain, "Layers");
  if (!layers.found) return;
  for (std::int64_t i = 0; i < kTerrainLayerSlots; ++i) {
    const Value layer = world::static_array_element(vm, terrain, layers, i);
    // An element that is not a struct, or is one without members, has nothing to read by position.
    if (!layer.is(ValueTag::Struct) || layer.member_count() == 0) continue;
    const std::optional<std::string> texture = member_object_name(vm, layer, kLayerTexture);
    // A layer without a texture counts as unused and gets no line, whatever its other members
    // hold.
    if (!texture) continue;
    // The length is tested here although member_text copes with short structs: only this test can
    // tell a missing matrix, printed as None, from one that is there, printed as Some(...). The
    // struct needs at least ten members for it, as the matrix is at position 9.
    std::optional<std::string> matrix;
    if (layer.member_count() > kLayerMatrix) matrix = member_text(layer, kLayerMatrix);
    out << fmt::format("    layer {}: {} alpha {} uscale {} vscale {} axis {} matrix {}\n", i,
                       core::debug_string(texture),
                       core::debug_string(member_object_name(vm, layer, kLayerAlphaMap)),
                       member_text(layer, kLayerUScale), member_text(layer, kLayerVScale),
                       member_text(layer, kLayerAxis), some_or_none(matrix));
  }
}

void report_terrain(script::Vm& vm, std::ostream& out) {
  // Spares the walk over all actors when the class is not loaded.
  if (!vm.db.find_class_by_name("TerrainInfo")) return;
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    // Only the class itself: subclasses carry other terrain.
    if (!world::class_named(vm, actor, "TerrainInfo")) continue;
    out << fmt::format("  terrain {} scale {} at {}\n", script::object_name(vm.db, actor),
                       property_debug_text(vm, actor, "TerrainScale"), property_debug_text(vm, actor, "Location"));
    report_terrain_layers(vm, actor, out);
  }
}

void report_attachments(script::Vm& vm, std::ostream& out) {
  for (const world::AttachmentEntry& entry : world::collect_attachment_names(vm)) {
    const ObjId actor = entry.attached;
    // Both the mesh and the static mesh are printed beside the draw type, and either may be none,
    // so the line shows which of them is set as well as how the actor is drawn.
    out << fmt::format("  attach {} to {}.{}: dt {} mesh {} sm {} scale {} {} rel {}\n",
                       world::class_name_text(vm, actor), script::debug_text(entry.base), entry.bone,
                       script::arg_byte(world::property_ref(vm, actor, "DrawType")),
                       core::debug_string(referenced_name(vm, world::property_ref(vm, actor, "Mesh"))),
                       core::debug_string(referenced_name(vm, world::property_ref(vm, actor, "StaticMesh"))),
                       property_debug_text(vm, actor, "DrawScale"), property_debug_text(vm, actor, "DrawScale3D"),
                       property_debug_text(vm, actor, "RelativeLocation"));
  }
}

// Short form for the animation report: the sequence as its bare index, the frame as an integer and
// the playing flag, in one tuple. The index is not checked against the mesh's list, so it shows
// even where print_channel_zero would find no name.
std::string channel_zero_text(script::Vm& vm, ObjId actor) {
  const world::ActorAnimState* state = world::find_anim_state(world::world_of(vm), actor);
  if (!state || state->channels.empty()) return "None";
  const world::AnimChannel& channel = state->channels[0];
  return some_or_none(core::debug_string([&](core::DebugWriter& w) {
    w.tuple("").item(channel.sequence).item(core::float_to_int_saturating(channel.frame)).item(channel.playing).finish();
  }));
}

void report_animation(script::Vm& vm, std::ostream& out) {
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    // The actor list can still hold destroyed actors; they are passed over before any property is
    // read.
    if (vm.db.objects.at(actor).destroyed) continue;
    // Only actors drawn as a mesh are of interest here; sprites, static meshes and the like are
    // left out.
    if (script::arg_byte(world::property_ref(vm, actor, "DrawType")) != world::kDrawTypeMesh) continue;
    // The class name is padded to 28 columns so that the fields after it line up; a longer name
    // pushes its own line to the right and is not cut.
    out << fmt::format("  anim {:<28} phys {} state {} AnimSequence {} physanim {} ch0 {}\n",
                       world::class_name_text(vm, actor), script::arg_byte(world::property_ref(vm, actor, "Physics")),
                       core::debug_string(object_state_name(vm, actor)),
                       property_debug_text(vm, actor, "AnimSequence"),
                       world::actor_truth(vm, actor, "bPhysicsAnimUpdate"),
                       channel_zero_text(vm, actor));
  }
}

// Asks the player's script where the camera is. The event receives three arguments to fill in,
// which are read back from the same array afterwards. Since this runs script, whatever is printed
// later shows the state after the call.
void report_calc_view(script::Vm& vm, ObjId pc, std::ostream& out) {
  // The positions must match the event's parameters: view actor, location, rotation. The first
  // starts as a reference to no object, so if the script leaves it alone there is no view actor
  // and the second line is not printed.
  std::array<Value, 3> args = {Value::none_object(), Value(), Value()};
  const script::NativeResult result = script::dispatch_event(vm, pc, "PlayerCalcView", args);
  out << fmt::format("  PlayerCalcView -> {}: view actor {}, location {}, rotation {}\n",
                     script::debug_text(result), script::debug_text(args[0]), script::debug_text(args[1]),
                     script::debug_text(args[2]));
  const std::optional<ObjId> view = script::arg_object(args[0]);
  if (!view) return;
  out << fmt::format("  view actor {} state {} at {} physics {} latent {}\n",
                     core::debug_string(object_class_name(vm, *view)),
                     core::debug_string(object_state_name(vm, *view)), property_debug_text(vm, *view, "Location"),
                     property_debug_text(vm, *view, "Physics"), latent_wait_text(vm, *view));
}

}  // namespace

void report_player(script::Vm& vm, std::ostream& out) {
  const std::optional<ObjId> player = world::world_of(vm).player_controller;
  if (!player) return;
  const ObjId pc = *player;
  out << fmt::format("player controller {} in state {}\n", core::debug_string(object_class_name(vm, pc)),
                     core::debug_string(object_state_name(vm, pc)));
  // The pawn taken now is the one reported, whatever the actions below do.
  const std::optional<ObjId> pawn_ref = world::property_object(vm, pc, "Pawn");
  report_open_page(vm, pc, out);
  // The Pawn in this list is read again after the page report, so it need not be the pawn taken
  // above.
  for (const std::string_view name : kControllerValues) {
    out << fmt::format("  pc.{} = {}\n", name, property_debug_text(vm, pc, name));
  }
  // The return also skips the zone, terrain, attachment and animation reports, although those
  // concern the whole world: their switches have no effect without a pawn.
  if (!pawn_ref) {
    out << "no pawn\n";
    return;
  }
  const ObjId pawn = *pawn_ref;
  print_channel_zero(vm, pawn, out);
  if (core::env_text(kZoneDebugSwitch)) report_zones(vm, out);
  if (core::env_text(kTerrainDebugSwitch)) report_terrain(vm, out);
  report_hud_debug(vm, pc, out);
  // Clicks can run game script. The zone, terrain and HUD lines above show the state before them;
  // everything from here on shows the state after them.
  run_click_sequence(vm, out);
  report_gui_debug(vm, out);
  if (core::env_text(kAttachDebugSwitch)) report_attachments(vm, out);
  if (core::env_text(kAnimDebugSwitch)) report_animation(vm, out);
  // The line is left out, not printed as none, when the pawn has no mesh.
  if (const std::optional<std::string> mesh = referenced_name(vm, world::property_ref(vm, pawn, "Mesh"))) {
    out << fmt::format("  pawn mesh {}\n", *mesh);
  }
  for (const std::string_view name : kPawnValues) {
    out << fmt::format("  pawn.{} = {}\n", name, property_debug_text(vm, pawn, name));
  }
  // Followed from the pawn's side, so that a pawn whose controller is not the one named at the top
  // of the block can be noticed.
  if (const std::optional<ObjId> controller = world::property_object(vm, pawn, "Controller")) {
    out << fmt::format("  pawn's controller is {} in state {}\n",
                       core::debug_string(object_class_name(vm, *controller)),
                       core::debug_string(object_state_name(vm, *controller)));
  }
  out << fmt::format("  pc.PlayerInput = {}\n", property_debug_text(vm, pc, "PlayerInput"));
  // Stands before the closing pawn line, which therefore shows the position, physics and state
  // that the event left.
  report_calc_view(vm, pc, out);
  out << fmt::format("pawn {} at {}, physics {}, state {}\n", core::debug_string(object_class_name(vm, pawn)),
                     property_debug_text(vm, pawn, "Location"), property_debug_text(vm, pawn, "Physics"),
                     core::debug_string(object_state_name(vm, pawn)));
}

// The object's own name is compared, so a class derived from the spell under another name does not
// match. Actors without such a reference are dropped, and an actor listed twice is kept twice.
std::vector<ObjId> filter_spell_vulnerable(script::Vm& vm, std::span<const ObjId> actors) {
  std::vector<ObjId> kept;
  for (const ObjId actor : actors) {
    const std::optional<ObjId> spell = world::property_object(vm, actor, "vulnerableToClass");
    if (spell && object_slot_name(vm, *spell) == kFireSpellName) kept.push_back(actor);
  }
  return kept;
}

// The result can be shorter than the input, so a position in it does not match the position in the
// values.
std::vector<std::string> object_value_names(script::Vm& vm, std::span<const Value> values) {
  std::vector<std::string> names;
  for (const Value& value : values) {
    if (const std::optional<ObjId> object = script::arg_object(value)) {
      names.push_back(object_slot_name(vm, *object));
    }
  }
  return names;
}

}  // namespace qv7::run
