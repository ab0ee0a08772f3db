#pragma once
// The actor kit grown with the particle classes (support/particle_classes.h):
// Emitter's own properties and ParticleEmitter with SpriteEmitter,
// BeamEmitter, SuperBEAMThing and BeaEmitter below it, a class named VezoreravEzud below Emitter, and
// LineMaker, an actor whose event Line(T) (recorded, answering what a test
// gives it) serves as a line expression.
//
//   KitWorld w = particle_kit();
//   ObjId sub = add_sub_emitter(w, "SpriteEmitter", "Sparks");
//   w.set(sub, "LifetimeRange", range_value(1, 3));
//   ObjId e = add_emitter(w, {sub});
//   world::tick_emitters(w.vm(), 1.0f / 60.0f);
//
// Values of the particle structs are made by the helpers below; a colour
// struct is declared B, G, R, A, as the demo's is.

#include <initializer_list>
#include <string_view>

#include "support/world_kit/actor_kit.h"

namespace qv7::testing {

// Adds the particle classes to an actor kit before it is built.
void add_particle_kit_classes(ActorKit& parts);
// The same for a kit without the actor kit's Emitter class (such as the
// animation kit): Emitter is declared too, with its Emitters array.
void add_particle_kit_classes(WorldKit& kit);
// The actor kit with them, built.
KitWorld particle_kit();

// A live sub-emitter object of the class.
script::ObjId add_sub_emitter(KitWorld& w, std::string_view class_name, std::string_view name);
// An Emitter actor (of `class_name`) listing the sub-emitters, in order,
// which it owns as a level's actor does (no copies are made of them).
script::ObjId add_emitter(KitWorld& w, std::initializer_list<script::ObjId> subs,
                          std::string_view name = "Emitter0", std::string_view class_name = "Emitter");

// Struct values: a Range, a RangeVector of three ranges, and the points of
// SizeScale and ColorScale arrays (colours: color_value in world_kit.h).
script::Value range_value(float min, float max);
script::Value range_vector_value(float x_min, float x_max, float y_min, float y_max, float z_min, float z_max);
script::Value size_point_value(float time, float size);
script::Value color_point_value(float time, const script::Value& color);

}  // namespace qv7::testing
