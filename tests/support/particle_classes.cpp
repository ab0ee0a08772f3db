/*
 * Declares the particle classes through a ScriptPackageWriter, passing the reference each
 * declaration returns to the ones that depend on it. add_particle_emitter_classes makes the base
 * class and its structs, feeds the struct references to sub_emitter_properties, adds the resulting
 * list to the class and then derives two classes from it. add_emitter_members works separately, on
 * a class the caller has already added. The imported references come from the caller and must be
 * valid in the same writer's package.
 */
#include "support/particle_classes.h"

#include <string>
#include <vector>

namespace qv7::testing {
namespace {

using P = PropertyType;

// The class flags the demo's script classes carry.
constexpr std::uint32_t kParticleClassFlags = 0x00070004;

// ref names the struct, class or function a property's type needs. Plain types such as Bool and
// Float leave it 0.
PropertySpec member(std::string name, P type, ObjRef ref = 0) {
  return {.name = std::move(name), .type = type, .ref = ref};
}

}  // namespace

// Declaration order matters: the frame struct must exist before the function that returns it, and
// the function before the delegate property that refers to it. The properties go in between, in
// the order they are added.
void add_emitter_members(ScriptPackageWriter& w, ObjRef emitter, const ParticleClassImports& r,
                         bool emitters_array) {
  if (emitters_array) {
    // An array property describes its element through one inner property, which carries the
    // array's own name.
    w.add_property(emitter, {.name = "Emitters", .type = P::Array, .inner = {member("Emitters", P::Object, r.object)}});
  }
  for (const char* flag : {"AutoDestroy", "AutoReset", "bAddOverTime"}) w.add_property(emitter, member(flag, P::Bool));
  w.add_property(emitter, member("fTimeToFill", P::Float));
  // Each of the four members is a whole Vector, so r.vector must be set even when emitters_array
  // is false.
  const ObjRef frame = w.add_struct(emitter, {.name = "EmitterLineFrame",
                                              .properties = {member("Origin", P::Struct, r.vector),
                                                             member("XAxis", P::Struct, r.vector),
                                                             member("YAxis", P::Struct, r.vector),
                                                             member("ZAxis", P::Struct, r.vector)}});
  const ObjRef line = w.add_function(emitter, {.name = "LineExpression",
                                               .params = {param("T", P::Float)},
                                               .return_type = ret(P::Struct, frame)});
  // The script is a lone return without a value. The function mainly supplies the signature, one
  // float in and one frame out, that the delegate property points at through line.
  BytecodeAssembler a = w.assembler();
  a.return_nothing();
  w.set_script(line, a.finish());
  w.add_property(emitter, member("__LineExpression__", P::Delegate, line));
  // A native function gets no script, unlike LineExpression above.
  w.add_function(emitter, {.name = "Kill", .flags = func_flag::kNative});
}

// Only builds the list and touches no writer, so the structs in s must have been declared
// beforehand; a reference left at 0 would give a struct property without its struct. r.color is
// not used, because colour enters only through the ParticleColorScale struct.
std::vector<PropertySpec> sub_emitter_properties(const ParticleClassImports& r, const SubEmitterStructs& s) {
  const ObjRef texture = r.texture != 0 ? r.texture : r.object;

  // The order of this list becomes the declaration order in the class, so new entries belong in
  // the group they fit. AutoReset and AutoDestroy at the end are the sub-emitter's own, apart from
  // the two of the same name that add_emitter_members declares.
  return {
      member("DrawStyle", P::Byte),
      member("UseRegularSizeScale", P::Bool),
      member("UseSizeScale", P::Bool),
      {.name = "SizeScale", .type = P::Array, .inner = {member("SizeScale", P::Struct, s.time_scale)}},
      member("UseColorScale", P::Bool),
      {.name = "ColorScale", .type = P::Array, .inner = {member("ColorScale", P::Struct, s.color_scale)}},
      member("FadeIn", P::Bool),
      member("FadeInEndTime", P::Float),
      member("FadeOut", P::Bool),
      member("FadeOutStartTime", P::Float),
      member("Opacity", P::Float),
      member("Disabled", P::Bool),
      member("MaxParticles", P::Int),
      member("ParticlesPerSecond", P::Float),
      member("InitialParticlesPerSecond", P::Float),
      member("AutomaticInitialSpawning", P::Bool),
      member("LifetimeRange", P::Struct, s.range),
      member("StartLocationOffset", P::Struct, r.vector),
      member("StartLocationRange", P::Struct, s.range_vector),
      member("StartLocationShape", P::Byte),
      member("SphereRadiusRange", P::Struct, s.range),
      member("StartLocationPolarRange", P::Struct, s.range_vector),
      member("StartVelocityRange", P::Struct, s.range_vector),
      member("Acceleration", P::Struct, r.vector),
      member("StartSizeRange", P::Struct, s.range_vector),
      member("UniformSize", P::Bool),
      member("SizeScaleRepeats", P::Float),
      member("ColorScaleRepeats", P::Float),
      member("ColorMultiplierRange", P::Struct, s.range_vector),
      member("SpinParticles", P::Bool),
      member("SpinsPerSecondRange", P::Struct, s.range),
      member("StartSpinRange", P::Struct, s.range),
      member("CoordinateSystem", P::Byte),
      member("Texture", P::Object, texture),
      member("TextureUSubdivisions", P::Int),
      member("TextureVSubdivisions", P::Int),
      member("SubdivisionStart", P::Int),
      member("SubdivisionEnd", P::Int),
      member("UseRandomSubdivision", P::Bool),
      member("UseSkeletalLocationAs", P::Byte),
      member("SkeletalMeshActor", P::Object, r.actor),
      member("SkeletalScale", P::Struct, r.vector),
      member("RelativeBoneIndexRange", P::Struct, s.range),
      member("RespawnDeadParticles", P::Bool),
      member("BeamDistanceRange", P::Struct, s.range),
      member("OffsetRange", P::Struct, s.range_vector),
      // What the natives read and write.
      member("TriggerDisabled", P::Bool),
      member("ResetOnTrigger", P::Bool),
      member("AutoReset", P::Bool),
      member("AutoDestroy", P::Bool),
  };
}

// Works from the inside out: the class first, as owner of the structs, then Range, which
// RangeVector uses three times, then the two scale structs, and last the properties that use all
// four.
ParticleClassRefs add_particle_emitter_classes(ScriptPackageWriter& w, const ParticleClassImports& r) {
  ParticleClassRefs refs;
  const ObjRef pe = w.add_class({.name = "ParticleEmitter", .super = r.object, .class_flags = kParticleClassFlags});
  refs.particle_emitter = pe;
  const ObjRef range = w.add_struct(pe, {.name = "Range", .properties = {member("Min", P::Float), member("Max", P::Float)}});
  const ObjRef range_vector = w.add_struct(
      pe, {.name = "RangeVector",
           .properties = {member("X", P::Struct, range), member("Y", P::Struct, range), member("Z", P::Struct, range)}});
  const ObjRef time_scale = w.add_struct(
      pe, {.name = "ParticleTimeScale", .properties = {member("RelativeTime", P::Float), member("RelativeSize", P::Float)}});
  const ObjRef color_scale = w.add_struct(
      pe, {.name = "ParticleColorScale",
           .properties = {member("RelativeTime", P::Float), member("Color", P::Struct, r.color)}});
  // The braces fill SubEmitterStructs by position. All four values are plain ObjRef integers, so
  // two swapped ones would still compile and give properties the wrong struct.
  for (const PropertySpec& p : sub_emitter_properties(r, {range, range_vector, time_scale, color_scale})) {
    w.add_property(pe, p);
  }
  w.add_function(pe, {.name = "Trigger", .flags = func_flag::kNative});
  w.add_function(pe, {.name = "SpawnParticle", .flags = func_flag::kNative, .params = {param("Amount", P::Int)}});

  // Both classes add nothing of their own and get every property through super. That includes
  // BeamDistanceRange and OffsetRange, which are declared on the base class and not on
  // BeamEmitter.
  refs.sprite_emitter = w.add_class({.name = "SpriteEmitter", .super = pe, .class_flags = kParticleClassFlags});
  refs.beam_emitter = w.add_class({.name = "BeamEmitter", .super = pe, .class_flags = kParticleClassFlags});
  return refs;
}

}  // namespace qv7::testing
