#pragma once
// The particle classes as a script package declares them, shared by the
// world kit and the demo game: the Emitter actor's own properties and its
// Kill native, and ParticleEmitter (an Object) with every property the
// engine reads of a sub-emitter, the flags its natives use, the structs of
// those properties and its Trigger and SpawnParticle natives, with
// SpriteEmitter and BeamEmitter below it.

#include <vector>

#include "support/script_package.h"

namespace qv7::testing {

struct ParticleClassImports {
  ObjRef object = 0;   // Core's Object
  ObjRef vector = 0;   // Core's Vector
  ObjRef color = 0;    // Core's Color
  ObjRef actor = 0;    // the Actor class
  ObjRef texture = 0;  // the class the Texture property names (0: Object)
};

struct ParticleClassRefs {
  ObjRef particle_emitter = 0;
  ObjRef sprite_emitter = 0;
  ObjRef beam_emitter = 0;
};

// Adds to an Emitter class: AutoDestroy, AutoReset, bAddOverTime,
// fTimeToFill, the line expression (a function LineExpression(T) answering
// an origin and three axes, and the delegate property __LineExpression__),
// and the native Kill(). With `emitters_array` also its Emitters array of
// objects.
void add_emitter_members(ScriptPackageWriter& w, ObjRef emitter, const ParticleClassImports& r,
                         bool emitters_array);

// The structs ParticleEmitter declares for its properties.
struct SubEmitterStructs {
  ObjRef range = 0;         // Range
  ObjRef range_vector = 0;  // RangeVector
  ObjRef time_scale = 0;    // ParticleTimeScale
  ObjRef color_scale = 0;   // ParticleColorScale
};
// ParticleEmitter's properties, in the order the engine reads them, then
// those its natives read and write.
std::vector<PropertySpec> sub_emitter_properties(const ParticleClassImports& r, const SubEmitterStructs& s);

// Declares ParticleEmitter, SpriteEmitter and BeamEmitter in the writer's
// package.
ParticleClassRefs add_particle_emitter_classes(ScriptPackageWriter& w, const ParticleClassImports& r);

}  // namespace qv7::testing
