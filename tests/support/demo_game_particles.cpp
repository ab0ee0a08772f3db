// The demo game's particles. Engine gains the Emitter actor class and the
// ParticleEmitter sub-emitter classes (support/particle_classes.h) with the
// three particle natives. DemoGame gains DemoDustPuff, an Emitter whose
// default Emitters array names DustPuffTemplate, a sub-emitter of the game's
// package that puffs a few particles once and lets its actor go. The map
// gains a wall torch: a level Emitter with an additive flame, whose cells
// and colour run over its life, and a slower, growing smoke; it crackles
// (an Emitter with bCrackles plays the crackle on a looping timer).

#include "support/demo_game_particles.h"

#include <cstdint>
#include <vector>

#include "support/demo_game.h"
#include "support/demo_game_audio.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"
#include "support/particle_classes.h"

namespace qv7::testing::demo {
namespace {

// The sub-emitters' draw styles.
constexpr std::uint8_t kDrawAlpha = 1;
constexpr std::uint8_t kDrawAdditive = 3;

struct TagRange {
  float min = 0.0f, max = 0.0f;
};

TagSpec struct_tag(ScriptPackageWriter& w, std::string_view name, std::string_view struct_name,
                   const std::vector<TagSpec>& members) {
  return {.name = w.name(name), .type = tag_type::kStruct, .data = property_list(members, w.none()),
          .struct_name = w.name(struct_name)};
}
TagSpec range_tag(ScriptPackageWriter& w, std::string_view name, TagRange r) {
  return struct_tag(w, name, "Range", {float_tag(w, "Min", r.min), float_tag(w, "Max", r.max)});
}
TagSpec range_vector_tag(ScriptPackageWriter& w, std::string_view name, TagRange x, TagRange y, TagRange z) {
  return struct_tag(w, name, "RangeVector", {range_tag(w, "X", x), range_tag(w, "Y", y), range_tag(w, "Z", z)});
}

TagSpec size_scale_tag(ScriptPackageWriter& w, const std::vector<std::pair<float, float>>& points) {
  ByteWriter data;
  data.compact(static_cast<std::int32_t>(points.size()));
  for (const auto& [time, size] : points) {
    data.bytes(property_list({float_tag(w, "RelativeTime", time), float_tag(w, "RelativeSize", size)}, w.none()));
  }
  return {.name = w.name("SizeScale"), .type = tag_type::kArray, .data = data.take()};
}
TagSpec color_scale_tag(ScriptPackageWriter& w, const std::vector<std::pair<float, TagColor>>& points) {
  ByteWriter data;
  data.compact(static_cast<std::int32_t>(points.size()));
  for (const auto& [time, color] : points) {
    data.bytes(property_list({float_tag(w, "RelativeTime", time), color_tag(w, "Color", color)}, w.none()));
  }
  return {.name = w.name("ColorScale"), .type = tag_type::kArray, .data = data.take()};
}

ObjRef particle_texture(ScriptPackageWriter& w, std::string_view name) {
  return w.import_object(kDemoTexturePackage, kDemoEnginePackage, "Texture", name);
}

// Flames rise from a small box, burn white, then orange, then dark red,
// shrink as they go and fade at the end, their picture stepping through
// the texture's eight cells.
std::vector<TagSpec> flame_tags(ScriptPackageWriter& w) {
  return {byte_tag(w, "DrawStyle", kDrawAdditive),
          bool_tag(w, "UseSizeScale", true),
          size_scale_tag(w, {{0.0f, 0.6f}, {0.4f, 1.0f}, {1.0f, 0.3f}}),
          bool_tag(w, "UseColorScale", true),
          color_scale_tag(w, {{0.0f, {255, 255, 255}}, {0.5f, {255, 140, 20}}, {1.0f, {90, 10, 0}}}),
          bool_tag(w, "FadeOut", true),
          float_tag(w, "FadeOutStartTime", 0.7f),
          int_tag(w, "MaxParticles", kFlameLimit),
          bool_tag(w, "AutomaticInitialSpawning", true),
          range_tag(w, "LifetimeRange", {0.5f, 0.9f}),
          range_vector_tag(w, "StartLocationRange", {-3, 3}, {-3, 3}, {0, 2}),
          range_vector_tag(w, "StartVelocityRange", {-4, 4}, {-4, 4}, {30, 50}),
          range_vector_tag(w, "StartSizeRange", {10, 14}, {10, 14}, {0, 0}),
          bool_tag(w, "UniformSize", true),
          object_tag(w, "Texture", particle_texture(w, kFlameTexture)),
          int_tag(w, "TextureUSubdivisions", kFlameCellsAcross),
          int_tag(w, "TextureVSubdivisions", kFlameCellsDown),
          int_tag(w, "SubdivisionEnd", kFlameCellsAcross * kFlameCellsDown - 1),
          bool_tag(w, "RespawnDeadParticles", true)};
}

// Smoke rises above the flame, slower and longer lived, and grows.
std::vector<TagSpec> smoke_tags(ScriptPackageWriter& w) {
  return {byte_tag(w, "DrawStyle", kDrawAlpha),
          bool_tag(w, "UseSizeScale", true),
          size_scale_tag(w, {{0.0f, 1.0f}, {1.0f, 3.0f}}),
          bool_tag(w, "FadeIn", true),
          float_tag(w, "FadeInEndTime", 0.2f),
          bool_tag(w, "FadeOut", true),
          float_tag(w, "FadeOutStartTime", 0.5f),
          float_tag(w, "Opacity", 0.5f),
          int_tag(w, "MaxParticles", kSmokeLimit),
          bool_tag(w, "AutomaticInitialSpawning", true),
          range_tag(w, "LifetimeRange", {1.5f, 2.5f}),
          vector_tag(w, "StartLocationOffset", 0, 0, 20),
          range_vector_tag(w, "StartLocationRange", {-2, 2}, {-2, 2}, {0, 0}),
          range_vector_tag(w, "StartVelocityRange", {-3, 3}, {-3, 3}, {15, 25}),
          range_vector_tag(w, "StartSizeRange", {8, 10}, {8, 10}, {0, 0}),
          bool_tag(w, "UniformSize", true),
          bool_tag(w, "SpinParticles", true),
          range_tag(w, "SpinsPerSecondRange", {-0.2f, 0.2f}),
          range_tag(w, "StartSpinRange", {0, 1}),
          object_tag(w, "Texture", particle_texture(w, kSmokeTexture)),
          bool_tag(w, "RespawnDeadParticles", true)};
}

// A puff of dust: a few particles at once, spreading low, growing and
// fading; nothing respawns, so the puff ends.
std::vector<TagSpec> dust_tags(ScriptPackageWriter& w) {
  return {byte_tag(w, "DrawStyle", kDrawAlpha),
          bool_tag(w, "UseSizeScale", true),
          size_scale_tag(w, {{0.0f, 1.0f}, {1.0f, 2.5f}}),
          bool_tag(w, "FadeOut", true),
          float_tag(w, "FadeOutStartTime", 0.3f),
          float_tag(w, "Opacity", 0.6f),
          int_tag(w, "MaxParticles", kDustPuffLimit),
          float_tag(w, "InitialParticlesPerSecond", 100.0f),
          range_tag(w, "LifetimeRange", {0.4f, 0.6f}),
          range_vector_tag(w, "StartVelocityRange", {-30, 30}, {-30, 30}, {5, 15}),
          range_vector_tag(w, "StartSizeRange", {6, 9}, {6, 9}, {0, 0}),
          bool_tag(w, "UniformSize", true),
          object_tag(w, "Texture", particle_texture(w, kSmokeTexture))};
}

}  // namespace

void add_engine_particles(ScriptPackageWriter& w, const EngineParticleRefs& r) {
  const ParticleClassImports imports{
      .object = r.object, .vector = r.vector, .color = r.color, .actor = r.actor, .texture = r.texture};
  const ObjRef emitter = w.add_class({.name = "Emitter", .super = r.actor, .class_flags = kClassFlags});
  add_emitter_members(w, emitter, imports, true);
  // An emitter with bCrackles set (the torch) crackles every
  // kCrackleSeconds: PostBeginPlay sets a looping timer, Timer plays it.
  const ObjRef crackles = w.add_property(emitter, {.name = "bCrackles", .type = PropertyType::Bool});
  write_body(w, w.add_function(emitter, {.name = "PostBeginPlay"}), [=](BytecodeAssembler& a) {
    const auto done = a.label();
    a.jump_if_not(done).instance(crackles);
    a.virtual_call("SetTimer").params({[](BytecodeAssembler& b) { b.float_const(kCrackleSeconds); },
                                       [](BytecodeAssembler& b) { b.bool_true(); }});
    a.bind(done);
  });
  const ObjRef crackle = sound_import(w, kTorchSound);
  write_body(w, w.add_function(emitter, {.name = "Timer"}), [=](BytecodeAssembler& a) {
    a.virtual_call("PlaySound").params({[=](BytecodeAssembler& b) { b.object_const(crackle); }});
  });
  add_particle_emitter_classes(w, imports);
}

ObjRef add_game_particles(ScriptPackageWriter& w) {
  const ObjRef sprite_emitter = w.import_class(kDemoEnginePackage, "SpriteEmitter");
  const ObjRef dust = w.add_class(
      {.name = "DemoDustPuff", .super = w.import_class(kDemoEnginePackage, "Emitter"), .class_flags = kClassFlags});
  const ObjRef puff = w.add_object(sprite_emitter, 0, "DustPuffTemplate", dust_tags(w), kClassFlags);
  w.set_defaults(dust, {object_array_tag(w, "Emitters", {puff}), bool_tag(w, "AutoDestroy", true)});
  return dust;
}

void spawn_at_feet(ScriptPackageWriter& w, BytecodeAssembler& a, ObjRef actor_class, float depth) {
  const ObjRef location = member_import(w, w.import_class(kDemoEnginePackage, "Actor"), "StructProperty", "Location");
  a.virtual_call("Spawn").params(
      {[=](BytecodeAssembler& b) { b.object_const(actor_class); }, [](BytecodeAssembler& b) { b.nothing(); },
       [](BytecodeAssembler& b) { b.nothing(); },
       [=](BytecodeAssembler& b) {
         b.native(kAddVectorVector).params({[=](BytecodeAssembler& c) { c.instance(location); },
                                            [=](BytecodeAssembler& c) { c.vector_const(0, 0, -depth); }});
       }});
}

void add_map_particles(ScriptPackageWriter& w, const MapAddFn& actor, const MapAddFn& object) {
  const ObjRef sprite_emitter = w.import_class(kDemoEnginePackage, "SpriteEmitter");
  const ObjRef flame = object(sprite_emitter, "SpriteEmitter0", flame_tags(w));
  const ObjRef smoke = object(sprite_emitter, "SpriteEmitter1", smoke_tags(w));
  actor(w.import_class(kDemoEnginePackage, "Emitter"), "Emitter0",
        {vector_at(w, "Location", kTorchLocation), object_array_tag(w, "Emitters", {flame, smoke}),
         bool_tag(w, "bCrackles", true), float_tag(w, "TransientSoundRadius", kTorchSoundRadius)});
}

}  // namespace qv7::testing::demo
