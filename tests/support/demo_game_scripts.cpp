// The demo game's script packages: Core (the root class with its structs
// and the operators the game's code calls), Engine (actors, zones, lights,
// player starts, static-mesh actors, materials and the game, console and
// GUI base classes) and DemoGame (the game's own classes: one with a
// property of every kind, some of them configured by the ini files, default
// values, a state with state code, and functions whose code loops,
// switches, recurses, joins texts, calls a chain of functions and does
// vector maths).

#include <string_view>
#include <vector>

#include "support/demo_game.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_cast.h"
#include "support/demo_game_audio.h"
#include "support/demo_game_canvas.h"
#include "support/demo_game_gui.h"
#include "support/demo_game_reports.h"
#include "support/demo_game_movers.h"
#include "support/demo_game_nav.h"
#include "support/demo_game_particles.h"
#include "support/demo_game_natives.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_runner.h"
#include "support/demo_game_scenarios.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_input.h"
#include "support/demo_game_travel.h"
#include "support/demo_game_walk.h"
#include "support/demo_game_view.h"
#include "support/demo_game_water.h"
#include "support/demo_game_world.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

// Imports a struct that Core declares inside its Object class. The import's outer is therefore
// Object and not the package: "Vector" becomes Core.Object.Vector. It serves the packages that
// build on Core; core_package itself uses the refs add_struct gives it.
ObjRef core_struct(ScriptPackageWriter& w, std::string_view name) {
  const ObjRef object = w.import_class(kDemoCorePackage, "Object");
  const ImportSpec def{w.name("Core"), w.name("Struct"), object, w.name(name)};
  return w.builder().add_import(def);
}

namespace {

// Declares a binary operator that native code carries out, so it gets no script body. Bytecode
// calls it by index, as in native(kAddIntInt), so declaration and call have to share the same
// constant. The three refs name the struct type of an operand or result and stay 0 for plain
// types. The precedence is the same for all operators, which does no harm to the bodies assembled
// here: their nesting already fixes the order of evaluation.
void add_operator(ScriptPackageWriter& w, ObjRef owner, std::string_view name, std::uint16_t index,
                  PropertyType a, PropertyType b, PropertyType result, ObjRef a_ref = 0,
                  ObjRef b_ref = 0, ObjRef result_ref = 0) {
  w.add_function(owner, {.name = std::string(name),
                         .flags = func_flag::kNative,
                         .native_index = index,
                         .operator_precedence = 20,
                         .params = {param("A", a, a_ref), param("B", b, b_ref)},
                         .return_type = ret(result, result_ref)});
}

// The touch pad: a cylinder that others pass through, counting and logging
// who steps on and off it.
void add_touch_pad(ScriptPackageWriter& w, ObjRef actor) {
  using P = PropertyType;
  const ObjRef pad = w.add_class({.name = "DemoTrigger", .super = actor, .class_flags = kClassFlags});
  // Touch adds to this and UnTouch does not take away, so it counts arrivals and not who is on the
  // pad now: two pawns stepping on and one stepping off leave 2.
  const ObjRef touch_count = w.add_property(pad, {.name = "TouchCount", .type = P::Int});
  const ObjRef touch = w.add_function(pad, {.name = "Touch", .params = {param("Other", P::Object, actor)}});
  {
    BytecodeAssembler a = w.assembler();
    // An assignment is written as target, then value: TouchCount = TouchCount + 1.
    a.let().instance(touch_count).native(kAddIntInt).params({[=](auto& b) { b.instance(touch_count); },
                                                             [](auto& b) { b.int_one(); }});
    // The refs of a function's parameters follow the function's own ref, so touch + 1 is Other.
    // Adding a parameter in front of it would shift this number.
    log_self_and(a, " touched by ", touch + 1);
    a.return_nothing();
    w.set_script(touch, a.finish());
  }
  const ObjRef untouch = w.add_function(pad, {.name = "UnTouch", .params = {param("Other", P::Object, actor)}});
  {
    BytecodeAssembler a = w.assembler();
    log_self_and(a, " left by ", untouch + 1);
    a.return_nothing();
    w.set_script(untouch, a.finish());
  }
  // bCollideActors makes the pad report touches, and leaving out bBlockActors and bBlockPlayers is
  // what lets others pass through it. The radius of 40 makes it 80 units across.
  w.set_defaults(pad, {bool_tag(w, "bCollideActors", true), bool_tag(w, "bBlockNonZeroExtentTraces", true),
                       float_tag(w, "CollisionRadius", 40.0f), float_tag(w, "CollisionHeight", 20.0f)});
}

// A pawn that walks into the world: it says when it has begun play (and
// joins the level's pawn list then) and whenever its physics volume changes,
// and it travels with its Health.
void add_demo_pawn(ScriptPackageWriter& w, ObjRef pawn) {
  using P = PropertyType;
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  // The three calls go by name and are looked up at run time, so this body can be assembled before
  // HoldWand is added to the pawn; game_package calls add_game_wand later on.
  const ObjRef begin = w.add_function(pawn, {.name = "PostBeginPlay"});
  {
    BytecodeAssembler a = w.assembler();
    log_self(a, " begins play");
    a.virtual_call("AddPawn").end_parms();
    a.virtual_call("TakeWand").end_parms();  // demo_game_cast.cpp
    // HoldWand hangs the pawn's Weapon on the bone, and TakeWand is what gives the pawn that
    // Weapon, so the two calls must stay in this order.
    a.virtual_call("HoldWand").end_parms();
    a.return_nothing();
    w.set_script(begin, a.finish());
  }
  // NewVolume is typed Actor, as is the PhysicsVolume property that Engine's Actor declares. The
  // log line needs no more than the object's name.
  const ObjRef change =
      w.add_function(pawn, {.name = "PhysicsVolumeChange", .params = {param("NewVolume", P::Object, actor)}});
  {
    BytecodeAssembler a = w.assembler();
    log_self_and(a, " is now in ", change + 1);
    a.return_nothing();
    w.set_script(change, a.finish());
  }
  // Unlike the touch pad, the pawn blocks actors and players and collides with the world. These
  // are its base values; add_game_runner runs later and adds Mesh and DrawType to them with
  // add_defaults.
  w.set_defaults(pawn, {float_tag(w, "CollisionRadius", 25.0f), float_tag(w, "CollisionHeight", 44.0f),
                        bool_tag(w, "bCollideWorld", true), bool_tag(w, "bCollideActors", true),
                        bool_tag(w, "bBlockActors", true), bool_tag(w, "bBlockPlayers", true),
                        bool_tag(w, "bBlockNonZeroExtentTraces", true), bool_tag(w, "bTravel", true),
                        int_tag(w, "Health", kDemoPawnHealth)});
}

}  // namespace

// Builds the package the other two import from, so it imports no package itself here. Object comes
// first because the structs, properties and operators all hang on it, and Vector comes before the
// operators that take its ref. The add_core parts then add their own members to the same Object
// before the package is built.
ByteVec core_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  const ObjRef object = w.add_class({.name = "Object", .class_flags = kClassFlags});
  // This ref is kept for the vector operators below. Rotator and Color are not needed again in
  // this function; the Engine package finds them by name through core_struct.
  const ObjRef vector = w.add_struct(object, {.name = "Vector",
                                              .properties = {{.name = "X", .type = PropertyType::Float},
                                                             {.name = "Y", .type = PropertyType::Float},
                                                             {.name = "Z", .type = PropertyType::Float}}});
  // As in Unreal, angles are whole numbers with 65536 units to a full turn, so a Yaw of 16384 is a
  // quarter turn.
  w.add_struct(object, {.name = "Rotator",
                        .properties = {{.name = "Pitch", .type = PropertyType::Int},
                                       {.name = "Yaw", .type = PropertyType::Int},
                                       {.name = "Roll", .type = PropertyType::Int}}});
  // The order of the members is the order of the bytes: blue first, alpha last. Moving one would
  // swap colour channels in data laid out for this struct.
  w.add_struct(object, {.name = "Color",
                        .properties = {{.name = "B", .type = PropertyType::Byte},
                                       {.name = "G", .type = PropertyType::Byte},
                                       {.name = "R", .type = PropertyType::Byte},
                                       {.name = "A", .type = PropertyType::Byte}}});
  w.add_property(object, {.name = "Name", .type = PropertyType::Name});
  w.add_property(object, {.name = "Outer", .type = PropertyType::Object, .ref = object});
  w.add_property(object, {.name = "ObjectFlags", .type = PropertyType::Int});

  using P = PropertyType;
  add_operator(w, object, "Concat_StrStr", kConcatStrStr, P::Str, P::Str, P::Str);
  add_operator(w, object, "Multiply_IntInt", kMultiplyIntInt, P::Int, P::Int, P::Int);
  add_operator(w, object, "Add_IntInt", kAddIntInt, P::Int, P::Int, P::Int);
  add_operator(w, object, "Subtract_IntInt", kSubtractIntInt, P::Int, P::Int, P::Int);
  // The comparisons answer a Bool, which is what lets jump_if_not test them directly, as the loop
  // in SumTo and the first test in Fib do.
  add_operator(w, object, "Less_IntInt", kLessIntInt, P::Int, P::Int, P::Bool);
  add_operator(w, object, "EqualEqual_IntInt", kEqualEqualIntInt, P::Int, P::Int, P::Bool);
  add_operator(w, object, "Multiply_FloatFloat", kMultiplyFloatFloat, P::Float, P::Float, P::Float);
  add_operator(w, object, "Divide_FloatFloat", kDivideFloatFloat, P::Float, P::Float, P::Float);
  add_operator(w, object, "Add_FloatFloat", kAddFloatFloat, P::Float, P::Float, P::Float);
  add_operator(w, object, "Subtract_FloatFloat", kSubtractFloatFloat, P::Float, P::Float, P::Float);
  // The three refs run in the order first operand, second operand, result; the middle one is 0
  // because a Float has no struct type.
  add_operator(w, object, "Multiply_VectorFloat", kMultiplyVectorFloat, P::Struct, P::Float, P::Struct,
               vector, 0, vector);
  add_operator(w, object, "Add_VectorVector", kAddVectorVector, P::Struct, P::Struct, P::Struct, vector,
               vector, vector);
  add_operator(w, object, "Subtract_VectorVector", kSubtractVectorVector, P::Struct, P::Struct,
               P::Struct, vector, vector, vector);
  // Two vectors give one Float here, so the result needs no ref. Spread uses it to get a squared
  // length.
  add_operator(w, object, "Dot_VectorVector", kDotVectorVector, P::Struct, P::Struct, P::Float, vector,
               vector);
  w.add_function(object, {.name = "Log",
                          .flags = func_flag::kNative,
                          .native_index = kLog,
                          .params = {param("S", P::Str), param("Tag", P::Name)}});
  add_core_play(w, object);
  add_core_world(w, object);
  add_core_nav(w, object);
  add_core_cast(w, object, vector);
  return w.build().bytes;
}

// Builds the engine's classes from the root outwards. A class has to be added before anything can
// extend it or name it as a property's type, so the order of the statements follows the class
// tree. Refs gathered on the way are handed to the add_engine parts at the end, some of which
// return refs that later parts need. The game package finds these classes by name, so renaming one
// here means renaming it there too.
ByteVec engine_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  using P = PropertyType;
  const ObjRef object = w.import_class(kDemoCorePackage, "Object");
  const ObjRef vector = core_struct(w, "Vector");
  const ObjRef rotator = core_struct(w, "Rotator");
  // Shortens the common case of a class without configuration. The last argument names the ini
  // file that the class's config properties belong to; GameInfo is the one caller in this function
  // that gives it.
  auto cls = [&](std::string_view name, ObjRef super, std::string config = "None") {
    return w.add_class({.name = std::string(name), .super = super, .class_flags = kClassFlags,
                        .config_name = std::move(config)});
  };

  // Materials and textures: drawing properties only; the pixels are native.
  const ObjRef material = cls("Material", object);
  // A material can name another material as its fallback. The property can refer to its own class
  // because add_class has already returned the ref.
  w.add_property(material, {.name = "FallbackMaterial", .type = P::Object, .ref = material});
  const ObjRef texture = cls("Texture", material);
  w.add_property(texture, {.name = "Palette", .type = P::Object, .ref = object});
  w.add_property(texture, {.name = "Format", .type = P::Byte});
  // As in Unreal, UBits and VBits are the base-2 logarithms of USize and VSize: a texture of 256
  // by 64 has 8 and 6.
  w.add_property(texture, {.name = "UBits", .type = P::Byte});
  w.add_property(texture, {.name = "VBits", .type = P::Byte});
  w.add_property(texture, {.name = "USize", .type = P::Int});
  w.add_property(texture, {.name = "VSize", .type = P::Int});
  w.add_property(texture, {.name = "UClamp", .type = P::Int});
  w.add_property(texture, {.name = "VClamp", .type = P::Int});
  w.add_property(texture, {.name = "bMasked", .type = P::Bool});
  w.add_property(texture, {.name = "bAlphaTexture", .type = P::Bool});
  const ObjRef shader = cls("Shader", material);
  // The slots are typed Material and not Texture, so a shader can take a panner or another shader
  // as well as a plain texture.
  for (const char* name : {"Diffuse", "Opacity", "Specular", "SelfIllumination"}) {
    w.add_property(shader, {.name = name, .type = P::Object, .ref = material});
  }
  w.add_property(shader, {.name = "OutputBlending", .type = P::Byte});
  const ObjRef modifier = cls("Modifier", material);
  // A modifier wraps one other material, and since modifiers are materials themselves they can be
  // chained, for example a FinalBlend around a TexPanner around a Texture.
  w.add_property(modifier, {.name = "Material", .type = P::Object, .ref = material});
  const ObjRef tex_modifier = cls("TexModifier", modifier);
  const ObjRef panner = cls("TexPanner", tex_modifier);
  w.add_property(panner, {.name = "PanDirection", .type = P::Struct, .ref = rotator});
  w.add_property(panner, {.name = "PanRate", .type = P::Float});
  w.set_defaults(panner, {float_tag(w, "PanRate", 0.1f)});
  const ObjRef final_blend = cls("FinalBlend", modifier);
  w.add_property(final_blend, {.name = "FrameBufferBlending", .type = P::Byte});
  w.add_property(final_blend, {.name = "AlphaTest", .type = P::Bool});

  // Meshes: their drawing and collision settings; the geometry is native.
  const ObjRef primitive = cls("Primitive", object);
  const ObjRef static_mesh = cls("StaticMesh", primitive);
  // One entry of the Materials array: the material of a part of the mesh and whether that part
  // collides. The struct is added before the array because the array's inner property refers to
  // it.
  const ObjRef mesh_material = w.add_struct(
      static_mesh, {.name = "StaticMeshMaterial",
                    .properties = {{.name = "Material", .type = P::Object, .ref = material},
                                   {.name = "EnableCollision", .type = P::Bool}}});
  // An array property describes its elements through one inner property, which carries the array's
  // own name, as Skins and Touching do on Actor.
  w.add_property(static_mesh, {.name = "Materials", .type = P::Array,
                               .inner = {{.name = "Materials", .type = P::Struct, .ref = mesh_material}}});
  w.add_property(static_mesh, {.name = "UseSimpleBoxCollision", .type = P::Bool});
  w.add_property(static_mesh, {.name = "UseSimpleLineCollision", .type = P::Bool});

  // Actors.
  const ObjRef actor = cls("Actor", object);
  // The refs of Location and Rotation are kept because add_engine_play and add_engine_view take
  // them; the properties after them are reached by name.
  const ObjRef location = w.add_property(actor, {.name = "Location", .type = P::Struct, .ref = vector});
  const ObjRef rotation = w.add_property(actor, {.name = "Rotation", .type = P::Struct, .ref = rotator});
  w.add_property(actor, {.name = "DrawScale", .type = P::Float});
  w.add_property(actor, {.name = "DrawScale3D", .type = P::Struct, .ref = vector});
  w.add_property(actor, {.name = "PrePivot", .type = P::Struct, .ref = vector});
  for (const char* name : {"bHidden", "bStatic", "bDeleteMe"}) {
    w.add_property(actor, {.name = name, .type = P::Bool});
  }
  // Collision: every actor starts out neither colliding nor blocking, with
  // an empty cylinder.
  for (const char* name : {"bCollideActors", "bBlockActors", "bBlockPlayers", "bCollideWorld",
                           "bBlockNonZeroExtentTraces", "bWorldGeometry"}) {
    w.add_property(actor, {.name = name, .type = P::Bool});
  }
  w.add_property(actor, {.name = "CollisionRadius", .type = P::Float});
  w.add_property(actor, {.name = "CollisionHeight", .type = P::Float});
  w.add_property(actor, {.name = "Tag", .type = P::Name});
  w.add_property(actor, {.name = "Owner", .type = P::Object, .ref = actor});
  // Level is typed Actor because LevelInfo is itself a subclass of Actor and does not exist yet at
  // this point. PhysicsVolume below is typed Actor for the same reason.
  w.add_property(actor, {.name = "Level", .type = P::Object, .ref = actor});
  w.add_property(actor, {.name = "StaticMesh", .type = P::Object, .ref = static_mesh});
  w.add_property(actor, {.name = "StaticMeshInstance", .type = P::Object, .ref = object});
  // Typed plain Object, since the model that gives a brush its shape has no class of its own in
  // this function.
  w.add_property(actor, {.name = "Brush", .type = P::Object, .ref = object});
  w.add_property(actor, {.name = "Skins", .type = P::Array,
                         .inner = {{.name = "Skins", .type = P::Object, .ref = material}}});
  for (const char* name : {"LightType", "LightEffect", "LightHue", "LightSaturation"}) {
    w.add_property(actor, {.name = name, .type = P::Byte});
  }
  w.add_property(actor, {.name = "LightBrightness", .type = P::Float});
  w.add_property(actor, {.name = "LightRadius", .type = P::Float});
  // Touching, bases and movement.
  w.add_property(actor, {.name = "Touching", .type = P::Array,
                         .inner = {{.name = "Touching", .type = P::Object, .ref = actor}}});
  w.add_property(actor, {.name = "AttachmentBone", .type = P::Name});
  w.add_property(actor, {.name = "Physics", .type = P::Byte});
  w.add_property(actor, {.name = "CollideType", .type = P::Byte});
  w.add_property(actor, {.name = "CollisionWidth", .type = P::Float});
  // Spawning, teleporting and physics volumes.
  w.add_property(actor, {.name = "Instigator", .type = P::Object, .ref = actor});
  w.add_property(actor, {.name = "PhysicsVolume", .type = P::Object, .ref = actor});
  w.add_property(actor, {.name = "Mesh", .type = P::Object, .ref = object});
  w.add_property(actor, {.name = "SavedPrePivot", .type = P::Struct, .ref = vector});
  w.add_property(actor, {.name = "bJustTeleported", .type = P::Bool});
  w.add_property(actor, {.name = "bGameRelevant", .type = P::Bool});
  // The scales have to be given: an unset Float is 0, which would shrink an actor to nothing.
  // LightSaturation 255 means white light in Unreal, where lower values bring in more of the hue.
  // A tag names its property by text and not by ref, so the two sound values can be set here
  // although this function does not declare them.
  w.set_defaults(actor, {float_tag(w, "DrawScale", 1.0f), vector_tag(w, "DrawScale3D", 1, 1, 1),
                         float_tag(w, "LightBrightness", 64.0f), float_tag(w, "LightRadius", 64.0f),
                         byte_tag(w, "LightSaturation", 255),
                         float_tag(w, "TransientSoundVolume", kDemoSoundVolume),
                         float_tag(w, "TransientSoundRadius", kDemoSoundRadius)});
  // Sleep suspends the state code that calls it and lets it go on after the given seconds, so it
  // belongs in state code and not in functions. DemoCounter's two states pace themselves with it.
  w.add_function(actor, {.name = "Sleep",
                         .flags = func_flag::kNative,
                         .native_index = kSleep,
                         .params = {param("Seconds", P::Float)}});
  // An empty body gives every actor a Tick to answer with, so a class that has nothing to do each
  // frame need not declare one, and one that has can override it.
  const ObjRef tick = w.add_function(actor, {.name = "Tick", .params = {param("DeltaTime", P::Float)}});
  {
    BytecodeAssembler a = w.assembler();
    a.return_nothing();
    w.set_script(tick, a.finish());
  }

  const ObjRef info = cls("Info", actor);
  const ObjRef zone = cls("ZoneInfo", info);
  for (const char* name : {"AmbientBrightness", "AmbientHue", "AmbientSaturation"}) {
    w.add_property(zone, {.name = name, .type = P::Byte});
  }
  w.add_property(zone, {.name = "AmbientVector", .type = P::Struct, .ref = vector});
  w.add_property(zone, {.name = "ZoneName", .type = P::Str});
  cls("SkyZoneInfo", zone);
  // LevelInfo extends ZoneInfo, so the level as a whole has the same ambient light settings as a
  // single zone.
  const ObjRef level_info = cls("LevelInfo", zone);
  w.add_property(level_info, {.name = "Title", .type = P::Str});
  w.add_property(level_info, {.name = "Author", .type = P::Str});
  w.add_property(level_info, {.name = "TimeSeconds", .type = P::Float});
  w.add_property(level_info, {.name = "TimeDilation", .type = P::Float});
  // Time dilation is a multiplier: 1 runs the level at normal speed, whereas the unset value 0
  // would hold its clock still.
  w.set_defaults(level_info, {float_tag(w, "TimeDilation", 1.0f)});
  const ObjRef nav = cls("NavigationPoint", actor);
  const ObjRef start = cls("PlayerStart", nav);
  w.add_property(start, {.name = "bEnabled", .type = P::Bool});
  // Player starts count as enabled unless a level says otherwise; without this default the unset
  // Bool would be false.
  w.set_defaults(start, {bool_tag(w, "bEnabled", true)});
  const ObjRef light = cls("Light", actor);
  // In Unreal a LightType of 1 is a steady light and 0 is none, so of the classes given defaults
  // here Light is the one that shines by itself.
  w.set_defaults(light, {byte_tag(w, "LightType", 1), bool_tag(w, "bStatic", true)});
  const ObjRef mesh_actor = cls("StaticMeshActor", actor);
  // Turns on the collision that Actor leaves off, and marks the mesh as part of the world, so
  // placed meshes act as solid, unmoving scenery.
  w.set_defaults(mesh_actor, {bool_tag(w, "bStatic", true), bool_tag(w, "bCollideActors", true),
                              bool_tag(w, "bBlockActors", true), bool_tag(w, "bBlockPlayers", true),
                              bool_tag(w, "bWorldGeometry", true)});
  // Brushes: their shape is a model the Brush property names.
  const ObjRef brush = cls("Brush", actor);
  // Volumes and movers descend from Brush, and all of them take their shape from the model in the
  // inherited Brush property.
  const ObjRef volume = cls("Volume", brush);
  cls("BlockingVolume", volume);
  const ObjRef physics_volume = cls("PhysicsVolume", volume);
  w.add_property(physics_volume, {.name = "Priority", .type = P::Int});
  cls("DefaultPhysicsVolume", physics_volume);
  const ObjRef mover = cls("Mover", brush);
  const ObjRef game = cls("GameInfo", info, "System");
  w.add_property(game, {.name = "GameName", .type = P::Str});
  // A global config value is read, as in Unreal, from the section of the class that declares it.
  // DemoGameInfo therefore shares the Difficulty of Engine.GameInfo and has none of its own.
  w.add_property(game, {.name = "Difficulty", .type = P::Int, .flags = prop_flag::kGlobalConfig});
  w.add_property(game, {.name = "BaseMutator", .type = P::Object, .ref = info});
  // The general name; DemoGameInfo replaces it with "Demo Game" in its own defaults.
  w.set_defaults(game, {str_tag(w, "GameName", "Game")});

  // Interface classes the configuration names.
  const ObjRef interaction = cls("Interaction", object);
  w.add_property(interaction, {.name = "bActive", .type = P::Bool});
  const ObjRef console = cls("Console", interaction);
  const ObjRef gui = cls("GUIController", interaction);

  // Pawns and their controllers.
  const ObjRef pawn = cls("Pawn", actor);
  const ObjRef controller = cls("Controller", actor);
  // Pawn and Controller point at each other, so both classes are added before either property. The
  // ref of Controller's Pawn is kept for add_engine_view.
  w.add_property(pawn, {.name = "Controller", .type = P::Object, .ref = controller});
  const ObjRef pawn_of = w.add_property(controller, {.name = "Pawn", .type = P::Object, .ref = pawn});

  // This part has to come first: it returns the PlayerController class, which the travel, input,
  // cast and view parts extend, and calc_view, which the view part takes.
  const EnginePlay play = add_engine_play(w, {.object = object, .vector = vector, .rotator = rotator, .actor = actor,
                      .location = location, .rotation = rotation, .level_info = level_info, .game = game,
                      .player_start = start, .controller = controller, .pawn = pawn,
                      .interaction = interaction, .console = console, .gui = gui});
  add_engine_world(w, {.object = object, .actor = actor, .level_info = level_info, .pawn = pawn,
                       .controller = controller});
  add_engine_travel(w, {.actor = actor, .level_info = level_info, .player_controller = play.player_controller});
  add_engine_nav(w, {.object = object, .vector = vector, .rotator = rotator, .actor = actor,
                     .navigation_point = nav, .controller = controller, .pawn = pawn});
  add_engine_movers(w, {.actor = actor, .mover = mover, .vector = vector, .rotator = rotator});
  add_engine_audio(w, {.object = object, .actor = actor});
  add_engine_natives(w, {.actor = actor, .volume = volume, .vector = vector});
  add_engine_walk(w, {.vector = vector, .actor = actor, .pawn = pawn, .controller = controller, .rotator = rotator});
  add_engine_input(w, {.object = object, .actor = actor, .player_controller = play.player_controller});
  add_engine_anim(w, {.object = object, .vector = vector, .rotator = rotator, .actor = actor, .pawn = pawn});
  // Declares Actor's DrawType, the property that add_game_runner later sets on DemoPawn so that
  // the pawn is drawn as its mesh.
  add_engine_runner(w, actor);
  add_engine_canvas(w, {.object = object, .actor = actor, .texture = texture});
  add_engine_water(w, info);
  add_engine_particles(
      w, {.object = object, .vector = vector, .color = core_struct(w, "Color"), .actor = actor, .texture = texture});
  add_engine_scenarios(w, {.actor = actor, .vector = vector});
  // The returned view target is passed to add_engine_view, so the cast part has to run before the
  // view part.
  const ObjRef view_target = add_engine_cast(w, {.actor = actor, .pawn = pawn, .player_controller = play.player_controller});
  add_engine_gui(w, {.object = object, .texture = texture, .gui_controller = gui, .actor = actor});
  add_engine_view(w, {.actor = actor,
                      .player_controller = play.player_controller,
                      .vector = vector,
                      .location = location,
                      .rotation = rotation,
                      .pawn = pawn_of,
                      .view_target = view_target,
                      .calc_view = play.calc_view});
  return w.build().bytes;
}

// Builds the game's own package on top of Core and Engine. The main classes are added empty first,
// so that the add_game parts can fill them and refer to one another's classes through the refs.
// Then comes DemoCounter, whose functions and states are assembled here in full and exercise most
// kinds of bytecode: loops, switches, calls, recursion, text, vectors and latent pauses.
ByteVec game_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  using P = PropertyType;
  const ObjRef object = w.import_class(kDemoCorePackage, "Object");
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef vector = core_struct(w, "Vector");

  // The super class is imported by name, so the Engine package must hold a GameInfo. The ini name
  // is given again here for the subclass.
  const ObjRef game = w.add_class({.name = "DemoGameInfo", .super = w.import_class(kDemoEnginePackage, "GameInfo"),
                                   .class_flags = kClassFlags, .config_name = "System"});
  w.set_defaults(game, {str_tag(w, "GameName", "Demo Game")});
  w.add_class({.name = "DemoConsole", .super = w.import_class(kDemoEnginePackage, "Console"),
               .class_flags = kClassFlags});
  const ObjRef gui = w.add_class({.name = "DemoGUIController",
                                  .super = w.import_class(kDemoEnginePackage, "GUIController"),
                                  .class_flags = kClassFlags});
  // PlayerController has no line of its own in engine_package; add_engine_play makes it and
  // returns its ref there.
  const ObjRef player_controller =
      w.add_class({.name = "DemoPlayerController", .super = w.import_class(kDemoEnginePackage, "PlayerController"),
                   .class_flags = kClassFlags});
  const ObjRef pawn = w.add_class({.name = "DemoPawn", .super = w.import_class(kDemoEnginePackage, "Pawn"),
                                   .class_flags = kClassFlags});
  add_game_play(w, {.object = object, .vector = vector, .game = game, .player_controller = player_controller,
                    .pawn = pawn, .gui = gui});
  add_game_world(w, {.game = game, .player_controller = player_controller});
  add_game_travel(w, {.game = game, .pawn = pawn});
  add_game_natives(w, game, vector);

  add_touch_pad(w, actor);
  add_demo_pawn(w, pawn);
  add_game_nav(w);
  // The lift made here is handed to add_game_runner, which gives it a Trigger function, so the
  // movers must come before the runner.
  const GameMovers movers = add_game_movers(w, {.vector = vector, .pawn = pawn});
  add_game_audio(w, {.game = game});
  add_game_walk(w, {.vector = vector, .pawn = pawn});
  add_game_runner(w, {.pawn = pawn, .player_controller = player_controller, .lift = movers.lift});
  add_game_input(w, {.player_controller = player_controller});
  // Two more results that fix the order: the animation part needs the dust puff made here, and the
  // reports part needs the HUD class that the canvas part returns.
  const ObjRef dust_puff = add_game_particles(w);
  add_game_anim(w, dust_puff);
  const ObjRef hud = add_game_canvas(w, {.player_controller = player_controller});
  add_game_reports(w, {.player_controller = player_controller, .hud = hud});
  add_game_wand(w, pawn);
  add_game_scenarios(w, {.player_controller = player_controller});
  add_game_cast(w, {.object = object, .vector = vector, .pawn = pawn});
  add_game_gui(w, {.gui = gui});
  add_game_view(w, actor);

  // A counter that counts while it lives, with a property of every kind.
  const ObjRef counter = w.add_class({.name = "DemoCounter", .super = actor, .class_flags = kClassFlags,
                                      .config_name = "User"});
  // Enum names number themselves from 0, so CM_Up is 0, CM_Down 1 and CM_Off 2. The Mode default
  // of 0 below therefore means CM_Up.
  const ObjRef mode = w.add_enum(counter, "ECountMode", {"CM_Up", "CM_Down", "CM_Off"});
  w.add_const(counter, "MaxCount", "100");
  const ObjRef count = w.add_property(counter, {.name = "Count", .type = P::Int});
  // A config property takes its value from the ini file where one is given, and otherwise keeps
  // the default set at the end of this function.
  w.add_property(counter, {.name = "Step", .type = P::Float, .flags = prop_flag::kConfig});
  w.add_property(counter, {.name = "bCounting", .type = P::Bool});
  // An enum property is stored as a Byte; the ref to the enum is what ties its numbers to names.
  w.add_property(counter, {.name = "Mode", .type = P::Byte, .ref = mode});
  w.add_property(counter, {.name = "CounterName", .type = P::Name});
  w.add_property(counter, {.name = "Caption", .type = P::Str, .flags = prop_flag::kConfig});
  // Unlike Caption's Str, whose length can vary, this kind has a fixed size inside the object,
  // here 16 bytes.
  w.add_property(counter, {.name = "ShortCaption", .type = P::String, .element_size = 16});
  w.add_property(counter, {.name = "NativeHandle", .type = P::Pointer});
  w.add_property(counter, {.name = "Watched", .type = P::Object, .ref = actor});
  // A class property takes two refs. The second is the limit on what it may hold: Actor or a class
  // that descends from it, as class<Actor> would say in script.
  w.add_property(counter, {.name = "SpawnClass", .type = P::Class, .ref = object, .ref2 = actor});
  w.add_property(counter, {.name = "History", .type = P::Array, .flags = prop_flag::kConfig,
                           .inner = {{.name = "History", .type = P::Int}}});
  w.add_property(counter, {.name = "Marks", .type = P::FixedArray, .count = 3,
                           .inner = {{.name = "Marks", .type = P::Float}}});
  // The order of the inner properties carries meaning: first the key, then the value.
  w.add_property(counter, {.name = "Scores", .type = P::Map,
                           .inner = {{.name = "Key", .type = P::Name}, {.name = "Value", .type = P::Int}}});
  const ObjRef goal = w.add_property(counter, {.name = "Goal", .type = P::Struct, .ref = vector});
  // Unlike Marks, which is an array property with an inner element, this is a single Int property
  // repeated array_dim times. A default for it therefore has to say which element it means, 0 or
  // 1.
  w.add_property(counter,
                 {.name = "Limits", .type = P::Int, .flags = prop_flag::kConfig, .array_dim = 2});

  // SumTo(N): 0 + 1 + ... + (N - 1), with a loop.
  const ObjRef sum_to = w.add_function(counter, {.name = "SumTo",
                                                 .params = {param("N", P::Int)},
                                                 .return_type = ret(P::Int),
                                                 .locals = {{.name = "Total", .type = P::Int},
                                                            {.name = "I", .type = P::Int}}});
  {
    // Refs run on from the function in the order parameters, return value, locals. N is + 1, the
    // return value + 2, Total + 3 and I + 4; a new parameter would move all those after it.
    const ObjRef n = sum_to + 1, total = sum_to + 3, i = sum_to + 4;
    BytecodeAssembler a = w.assembler();
    auto loop = a.label(), done = a.label();
    a.let().local(total).int_zero();
    a.let().local(i).int_zero();
    // The test comes before the body, so an N of 0 or less skips the loop and gives 0. For N = 4
    // the loop adds 0, 1, 2 and 3 and returns 6.
    a.bind(loop).jump_if_not(done).native(kLessIntInt).params({[=](auto& b) { b.local(i); },
                                                                [=](auto& b) { b.local(n); }});
    a.let().local(total).native(kAddIntInt).params({[=](auto& b) { b.local(total); },
                                                    [=](auto& b) { b.local(i); }});
    a.let().local(i).native(kAddIntInt).params({[=](auto& b) { b.local(i); },
                                                [](auto& b) { b.int_one(); }});
    a.jump(loop);
    a.bind(done).return_().local(total);
    // Control does not get here, since the line above returns. It closes the code in the same way
    // as the other function bodies.
    a.return_nothing();
    w.set_script(sum_to, a.finish());
  }

  // Classify(K): a name for 0, 1 and anything else, with a switch.
  const ObjRef classify = w.add_function(counter, {.name = "Classify",
                                                   .params = {param("K", P::Int)},
                                                   .return_type = ret(P::Name)});
  {
    const ObjRef k = classify + 1;
    BytecodeAssembler a = w.assembler();
    auto one = a.label(), other = a.label(), end = a.label();
    // The 4 is the size in bytes of the value switched on, an Int.
    a.switch_(4).local(k);
    // Each case names the label of the next one, where control goes if the value does not match. K
    // = 1 fails here, moves on to label one and returns "One"; K = -1 fails both tests and ends in
    // the default with "Many".
    a.case_(one).int_zero();
    a.return_().name_const("Zero");
    a.bind(one).case_(other).int_one();
    a.return_().name_const("One");
    a.bind(other).default_case();
    a.return_().name_const("Many");
    a.bind(end).return_nothing();
    w.set_script(classify, a.finish());
  }

  // Triple(X) = Twice(X + 1) + X; Twice(X) = Half(X * 4); Half(X) = X * 2 - X.
  // A chain of three calls, innermost added first so each can name the next.
  const ObjRef half = w.add_function(counter, {.name = "Half", .params = {param("X", P::Int)},
                                               .return_type = ret(P::Int)});
  {
    BytecodeAssembler a = w.assembler();
    // The result is X itself: for X = 5 it is 5 * 2 - 5 = 5. Calls are written outermost first, so
    // the subtraction stands before the multiplication that gives its left side.
    a.return_().native(kSubtractIntInt).params(
        {[=](auto& b) {
           b.native(kMultiplyIntInt).params({[=](auto& c) { c.local(half + 1); },
                                             [](auto& c) { c.int_const_byte(2); }});
         },
         [=](auto& b) { b.local(half + 1); }});
    a.return_nothing();
    w.set_script(half, a.finish());
  }
  const ObjRef twice = w.add_function(counter, {.name = "Twice", .params = {param("X", P::Int)},
                                                .return_type = ret(P::Int)});
  {
    BytecodeAssembler a = w.assembler();
    // A final call is bound to this very function by its ref, so Half has to exist already. As
    // Half hands its argument back, Twice(3) gives 3 * 4 = 12.
    a.return_().final_call(half).params({[=](auto& b) {
      b.native(kMultiplyIntInt).params({[=](auto& c) { c.local(twice + 1); },
                                        [](auto& c) { c.int_const_byte(4); }});
    }});
    a.return_nothing();
    w.set_script(twice, a.finish());
  }
  const ObjRef triple = w.add_function(counter, {.name = "Triple", .params = {param("X", P::Int)},
                                                 .return_type = ret(P::Int)});
  {
    BytecodeAssembler a = w.assembler();
    // Twice is called by name here, so a subclass's own Twice would be used instead. For X = 2 the
    // argument is 3, Twice answers 12, and adding X gives 14.
    a.return_().native(kAddIntInt).params(
        {[=](auto& b) {
           b.virtual_call("Twice").params({[=](auto& c) {
             c.native(kAddIntInt).params({[=](auto& d) { d.local(triple + 1); },
                                          [](auto& d) { d.int_one(); }});
           }});
         },
         [=](auto& b) { b.local(triple + 1); }});
    a.return_nothing();
    w.set_script(triple, a.finish());
  }

  // MidPoint(A, B) = (A + B) * 0.5, and Spread(A, B) = (B - A) dot (B - A).
  const ObjRef mid = w.add_function(counter, {.name = "MidPoint",
                                              .params = {param("A", P::Struct, vector),
                                                         param("B", P::Struct, vector)},
                                              .return_type = ret(P::Struct, vector)});
  {
    BytecodeAssembler a = w.assembler();
    // The sum is the multiplication's first argument and is worked out before it: (0, 0, 0) and
    // (10, 20, 30) add up to (10, 20, 30), and half of that is (5, 10, 15).
    a.return_().native(kMultiplyVectorFloat).params(
        {[=](auto& b) {
           b.native(kAddVectorVector).params({[=](auto& c) { c.local(mid + 1); },
                                              [=](auto& c) { c.local(mid + 2); }});
         },
         [](auto& b) { b.float_const(0.5f); }});
    a.return_nothing();
    w.set_script(mid, a.finish());
  }
  const ObjRef spread = w.add_function(counter, {.name = "Spread",
                                                 .params = {param("A", P::Struct, vector),
                                                            param("B", P::Struct, vector)},
                                                 .return_type = ret(P::Float),
                                                 .locals = {{.name = "D", .type = P::Struct, .ref = vector}}});
  {
    // With two parameters and a return value in front of it, the local D is + 4.
    const ObjRef pa = spread + 1, pb = spread + 2, d = spread + 4;
    BytecodeAssembler a = w.assembler();
    // The difference is kept in D so that it is worked out once and read twice. For A = (1, 2, 3)
    // and B = (4, 6, 3), D is (3, 4, 0) and the result 9 + 16 + 0 = 25, the squared distance.
    a.let().local(d).native(kSubtractVectorVector).params({[=](auto& b) { b.local(pb); },
                                                           [=](auto& b) { b.local(pa); }});
    a.return_().native(kDotVectorVector).params({[=](auto& b) { b.local(d); },
                                                 [=](auto& b) { b.local(d); }});
    a.return_nothing();
    w.set_script(spread, a.finish());
  }

  // Functions worth calling from the command line (qv7-run call).
  // Fib(N): the N-th Fibonacci number, recursively.
  const ObjRef fib = w.add_function(counter, {.name = "Fib", .params = {param("N", P::Int)},
                                              .return_type = ret(P::Int)});
  {
    const ObjRef n = fib + 1;
    BytecodeAssembler a = w.assembler();
    auto recurse = a.label();
    // Any N below 2 is returned as it is, which ends the recursion at 1 and 0 and hands a negative
    // number straight back.
    a.jump_if_not(recurse).native(kLessIntInt).params({[=](auto& b) { b.local(n); },
                                                        [](auto& b) { b.int_const_byte(2); }});
    a.return_().local(n);
    // Writes the call Fib(N - minus), so the two recursive calls differ in a single number. The
    // C++ lambda runs while the code is assembled; the recursion itself happens when the script
    // runs.
    auto fib_of = [=](std::uint8_t minus) {
      return [=](BytecodeAssembler& b) {
        b.virtual_call("Fib").params({[=](auto& c) {
          c.native(kSubtractIntInt).params({[=](auto& d) { d.local(n); },
                                            [=](auto& d) { d.int_const_byte(minus); }});
        }});
      };
    };
    // Nothing is remembered between calls, so the work grows quickly with N: Fib(5) is 5 but takes
    // 15 calls in all, counting the first.
    a.bind(recurse).return_().native(kAddIntInt).params({fib_of(1), fib_of(2)});
    a.return_nothing();
    w.set_script(fib, a.finish());
  }

  // Greet(Who): "Hello, " $ Who $ "!", also written to the script log.
  const ObjRef greet = w.add_function(counter, {.name = "Greet", .params = {param("Who", P::Str)},
                                                .return_type = ret(P::Str),
                                                .locals = {{.name = "Msg", .type = P::Str}}});
  {
    // Who is + 1, the return value + 2 and the local Msg + 3.
    const ObjRef who = greet + 1, msg = greet + 3;
    BytecodeAssembler a = w.assembler();
    // The operator joins two texts at a time, so three pieces need one join inside another:
    // "Hello, " with "Ann" first, then "!" to give "Hello, Ann!".
    a.let().local(msg).native(kConcatStrStr).params(
        {[=](auto& b) {
           b.native(kConcatStrStr).params({[](auto& c) { c.string_const("Hello, "); },
                                           [=](auto& c) { c.local(who); }});
         },
         [](auto& b) { b.string_const("!"); }});
    // Log gets the text alone, without a tag. Holding it in Msg lets the same text be logged and
    // returned without joining it again.
    a.native(kLog).params({[=](auto& b) { b.local(msg); }});
    a.return_().local(msg);
    a.return_nothing();
    w.set_script(greet, a.finish());
  }

  // Offset(S) = Goal * S + vect(1, 2, 3).
  const ObjRef offset = w.add_function(counter, {.name = "Offset", .params = {param("S", P::Float)},
                                                 .return_type = ret(P::Struct, vector)});
  {
    BytecodeAssembler a = w.assembler();
    // Goal is read from the object and S from the call. With the default Goal of (10, 20, 30) and
    // S = 2 the result is (20, 40, 60) + (1, 2, 3) = (21, 42, 63).
    a.return_().native(kAddVectorVector).params(
        {[=](auto& b) {
           b.native(kMultiplyVectorFloat).params({[=](auto& c) { c.instance(goal); },
                                                  [=](auto& c) { c.local(offset + 1); }});
         },
         [](auto& b) { b.vector_const(1, 2, 3); }});
    a.return_nothing();
    w.set_script(offset, a.finish());
  }

  // A delegate the counter's owner may point at one of its own functions.
  const ObjRef counted = w.add_function(counter, {.name = "Counted", .params = {param("NewCount", P::Int)}});
  {
    // The body does nothing, so calling it has no effect until the delegate points at another
    // function.
    BytecodeAssembler a = w.assembler();
    a.return_nothing();
    w.set_script(counted, a.finish());
  }
  // The ref to Counted gives the delegate its signature: a function assigned to it has to take one
  // Int.
  w.add_property(counter, {.name = "OnCounted", .type = P::Delegate, .ref = counted});

  // Counting: adds one to Count every half second and says so every second;
  // after the fourth count it rests for half a second in a state of its own,
  // then counts on. Count is 4 at the end of the first two seconds.
  const ObjRef counting = w.add_state(counter, {.name = "Counting", .auto_state = true});
  const ObjRef resting = w.add_state(counter, {.name = "Resting"});
  // Each round counts twice, so two rounds make the four counts that come before a rest.
  constexpr int kRoundsBeforeRest = 2;
  {
    BytecodeAssembler a = w.assembler();
    // These two lambdas write bytecode each time they are called, so the steps appear in the
    // state's code as often as the C++ loop below asks for them.
    const auto count_one = [&] {
      a.let().instance(count).native(kAddIntInt).params({[=](auto& b) { b.instance(count); },
                                                         [](auto& b) { b.int_one(); }});
    };
    const auto sleep_half = [&] { a.native(kSleep).params({[](auto& b) { b.float_const(0.5f); }}); };
    auto begin = a.label();
    a.bind(begin).line_number(1);
    // The loop is unrolled while assembling; the script itself runs straight through. Starting
    // from 0, it counts to 1, pauses, counts to 2 and logs it, pauses, counts to 3, pauses, then
    // counts to 4 and logs that.
    for (int round = 1; round <= kRoundsBeforeRest; ++round) {
      count_one();
      sleep_half();
      count_one();
      log_self_then(a, " counts ", [=](BytecodeAssembler& c) { c.primitive_cast(kIntToStr).instance(count); });
      // The last round leaves out its pause because Resting has a half second of its own. With
      // both, the gap after the fourth count would be a whole second.
      if (round < kRoundsBeforeRest) sleep_half();
    }
    a.virtual_call("GotoState").params({[](BytecodeAssembler& b) { b.name_const("Resting"); }});
    // State code has no caller to return to, so it ends with stop and not with a return.
    a.stop();
    // The table ties the name "Begin" to its place in the code, which is where Unreal starts a
    // state that is entered without a label. The none name marks the table's end.
    a.label_table({{w.name("Begin"), begin}}, w.none());
    w.set_script(counting, a.finish());
  }
  {
    BytecodeAssembler a = w.assembler();
    auto begin = a.label();
    a.bind(begin).line_number(1);
    // Resting logs, waits half a second and goes back, leaving Count alone. Counting then starts
    // again from its Begin label but with Count as it was, so the next two lines logged say 6 and
    // 8.
    log_self(a, " rests");
    a.native(kSleep).params({[](auto& b) { b.float_const(0.5f); }});
    a.virtual_call("GotoState").params({[](BytecodeAssembler& b) { b.name_const("Counting"); }});
    a.stop();
    a.label_table({{w.name("Begin"), begin}}, w.none());
    w.set_script(resting, a.finish());
  }

  ByteWriter history;
  // An array's default data is the number of elements in compact form followed by the elements, so
  // the 3 has to match the three values after it.
  history.compact(3).i32(1).i32(2).i32(3);
  // Limits has one tag, for element 1, which becomes 5; element 0 keeps the unset value 0. A
  // struct such as Goal is given whole in one tag. Properties without a tag here, such as Marks,
  // Scores and Watched, start out zero or empty.
  w.set_defaults(counter, {int_tag(w, "Count", 0), float_tag(w, "Step", 0.5f),
                           bool_tag(w, "bCounting", true), byte_tag(w, "Mode", 0),
                           name_tag(w, "CounterName", "Tally"), str_tag(w, "Caption", "Counter"),
                           {.name = w.name("History"), .type = tag_type::kArray, .data = history.take()},
                           vector_tag(w, "Goal", 10, 20, 30),
                           {.name = w.name("Limits"), .type = tag_type::kInt, .data = le_i32(5),
                            .array_index = 1}});
  // Building comes last, once every class, body and default has been added to the writer.
  return w.build().bytes;
}

}  // namespace qv7::testing::demo
