/*
 * Declares a small set of script classes with the properties, states and events that report code
 * looks up, and builds them into a world that tests can fill by hand. report_kit collects the
 * declarations and the ReportWorld constructor builds them at once, so a test that needs another
 * class or property has to have it declared there. add_player then creates actors in the built
 * world and keeps their ids for the player and pawn accessors. The table of switch names is
 * independent of the world and feeds the environment guard alone.
 */
#include "report_world.h"

#include "core/vec3.h"
#include "script/value_readers.h"
#include "support/world_kit/sound_kit.h"
#include "world/lib/world_access.h"

#include <fmt/format.h>

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;
using testing::ObjRef;
using testing::kit_field;
using T = testing::PropertyType;

// A name absent from this table is not cleared by the guard, so a value left in the surrounding
// environment would reach the tests; a new report switch needs an entry here.
constexpr const char* kReportSwitchNames[] = {
    "QV7_STATE_HASH",  "QV7_PAWN_LOG",      "QV7_STATUS_LOG",   "QV7_LIST_CLASS",
    "QV7_LIST_PROPS",  "QV7_LIST_OFFSET",   "QV7_LIST_EMITTER_PROPS", "QV7_FLOAT_CHECK",
    "QV7_PARTICLE_LIST", "QV7_AUDIO_DEBUG", "QV7_ZONE_DEBUG",   "QV7_TERRAIN_DEBUG",
    "QV7_ATTACH_DEBUG", "QV7_ANIM_DEBUG",   "QV7_OPEN_PAGE",    "QV7_TILES",
    "QV7_CLICK",       "QV7_CLICKS",        "QV7_DRAG",         "QV7_DUMP_GUI",
    "QV7_MENU_KEYS",   "QV7_HUD_DEBUG",     "QV7_GUI_DEBUG",    "QV7_AFTER_TRAVEL",
    "QV7_TRACE_CALLS",
};

// Properties and subclasses refer to a class by the ObjRef that add_class returns, so a class is
// added before anything that hangs on it.
testing::WorldKit report_kit() {
  testing::WorldKit kit;
  const ObjRef actor = kit.actor;
  for (const char* vector : {"Velocity", "Acceleration", "DrawScale3D", "RelativeLocation"}) {
    kit.add_property(actor, kit_field(vector, T::Struct, kit.vector));
  }
  for (const char* name : {"AnimSequence", "Event"}) kit.add_property(actor, kit_field(name, T::Name));
  for (const char* object : {"Controller", "StaticMesh", "vulnerableToClass"}) {
    kit.add_property(actor, kit_field(object, T::Object, kit.object));
  }
  kit.add_property(actor, kit_field("DrawType", T::Byte));
  kit.add_property(actor, kit_field("bPhysicsAnimUpdate", T::Bool));
  kit.add_property(actor, {.name = "Emitters", .type = T::Array, .inner = {kit_field("E", T::Object, kit.object)}});

  const ObjRef pawn = kit.add_class({.name = "Pawn"});
  for (const char* number : {"GroundSpeed", "AccelRate"}) kit.add_property(pawn, kit_field(number, T::Float));

  const ObjRef camera = kit.add_class({.name = "Camera"});
  kit.add_property(camera, kit_field("rCurrRotation", T::Struct, kit.rotator));

  const ObjRef controller = kit.add_class({.name = "PlayerController"});
  for (const char* object : {"Pawn", "Camera", "PlayerInput"}) {
    kit.add_property(controller, kit_field(object, T::Object, kit.object));
  }
  for (const char* flag : {"bInCutScene", "bIgnoreMoveInput", "bIgnoreLookInput"}) {
    kit.add_property(controller, kit_field(flag, T::Bool));
  }
  for (const char* axis : {"aBaseY", "aForward", "aStrafe"}) kit.add_property(controller, kit_field(axis, T::Float));
  kit.add_event(controller, "PlayerCalcView",
                {testing::out_param("ViewActor", T::Object, kit.object),
                 testing::out_param("CameraLocation", T::Struct, kit.vector),
                 testing::out_param("CameraRotation", T::Struct, kit.rotator)});
  kit.add_state(controller, {.name = "PlayerWalking"});

  const ObjRef zone = kit.add_class({.name = "ZoneInfo"});
  kit.add_property(zone, kit_field("AmbientBrightness", T::Byte));
  kit.add_property(zone, kit_field("AmbientVector", T::Struct, kit.vector));
  // LevelInfo extends ZoneInfo, so the ambient properties declared on the zone belong to a level
  // actor too.
  kit.add_class({.name = "LevelInfo", .super = zone});

  const ObjRef terrain = kit.add_class({.name = "TerrainInfo"});
  kit.add_property(terrain, kit_field("TerrainScale", T::Struct, kit.vector));
  // One property with 32 elements of its own, unlike the Emitters array above, whose element type
  // is described by an inner field.
  kit.add_property(terrain, {.name = "Layers", .type = T::Struct, .array_dim = 32, .ref = kit.vector});
  kit.add_class({.name = "SubTerrain", .super = terrain});

  const ObjRef particles = kit.add_class({.name = "ParticleEmitter", .super = kit.object});
  kit.add_property(particles, kit_field("Texture", T::Object, kit.object));
  kit.add_property(particles, kit_field("MaxParticles", T::Int));
  kit.add_property(particles, kit_field("ColorMultiplierRange", T::Struct, kit.vector));
  kit.add_class({.name = "Emitter"});
  kit.add_class({.name = "Thing"});
  kit.add_class({.name = "Picture", .super = kit.object});
  kit.add_file(fmt::format("Sounds/{}.uax", testing::kKitSoundPackage), testing::kit_sound_package());
  return kit;
}

}  // namespace

ReportSwitches::ReportSwitches(const Pairs& set) : ScopedEnvs(kReportSwitchNames, set) {}

ReportWorld::ReportWorld() : w_(report_kit().build()) {}

// Without a pawn, pawn_ keeps what it held before: the default id on a first call, or the pawn of
// an earlier call.
ObjId ReportWorld::add_player(bool with_pawn) {
  player_ = w_.add_actor("PlayerController", "Player0");
  world().player_controller = player_;
  if (with_pawn) {
    pawn_ = w_.add_actor("Pawn", "Pawn0");
    // The link is stored on both sides, so it can be followed from the controller through Pawn or
    // from the pawn through Controller.
    w_.set(player_, "Pawn", Value::of_object(pawn_));
    w_.set(pawn_, "Controller", Value::of_object(player_));
  }
  return player_;
}

void ReportWorld::set_vector(ObjId object, std::string_view name, core::Vec3 v) {
  w_.set(object, name, script::vector_value(v));
}

}  // namespace qv7::run
