/*
 * Declares the classes that particle code reads, and offers helpers that create emitters and build
 * their struct values. Both add_particle_kit_classes overloads end in one function and differ in
 * where the Emitter class comes from. In a built world, sub-emitters are made first as plain
 * objects and then handed to add_emitter, which lists them in an actor. The value helpers fill
 * structs by position, so their order has to follow the struct's fields.
 */
#include "support/world_kit/particle_kit.h"

#include <string>
#include <vector>

#include "support/particle_classes.h"
#include "world/lib/world.h"

namespace qv7::testing {

using script::ObjId;
using script::Value;
using T = PropertyType;

namespace {

void add_particle_classes_over(WorldKit& kit, ObjRef emitter, bool emitters_array) {
  const ParticleClassImports imports{.object = kit.object, .vector = kit.vector, .color = kit.color, .actor = kit.actor};
  add_emitter_members(kit.engine, emitter, imports, emitters_array);
  const ParticleClassRefs classes = add_particle_emitter_classes(kit.engine, imports);
  // Class names the beam rule looks into.
  for (const char* name : {"SuperBEAMThing", "BeaEmitter"}) kit.add_class({.name = name, .super = classes.particle_emitter});
  kit.add_class({.name = "VezoreravEzud", .super = kit.class_ref("Emitter")});
  const ObjRef line_maker = kit.add_class({.name = "LineMaker"});
  kit.add_event(line_maker, "Line", {param("T", T::Float)}, ret(T::Struct, kit.vector));
}

}  // namespace

// The actor kit already has an Emitter class, so that one is extended and emitters_array is false.
void add_particle_kit_classes(ActorKit& parts) {
  add_particle_classes_over(parts.kit, parts.kit.class_ref("Emitter"), false);
}

void add_particle_kit_classes(WorldKit& kit) {
  // Here Emitter is added on the spot, and emitters_array is true.
  add_particle_classes_over(kit, kit.add_class({.name = "Emitter"}), true);
}

KitWorld particle_kit() {
  ActorKit parts = actor_kit_parts();
  add_particle_kit_classes(parts);
  return parts.kit.build();
}

ObjId add_sub_emitter(KitWorld& w, std::string_view class_name, std::string_view name) {
  return w.add_object(class_name, name);
}

ObjId add_emitter(KitWorld& w, std::initializer_list<ObjId> subs, std::string_view name,
                  std::string_view class_name) {
  const ObjId actor = w.add_actor(class_name, name);
  std::vector<Value> list;
  // The array keeps the order of subs; with none given, Emitters is set to an empty array.
  for (const ObjId sub : subs) list.push_back(Value::of_object(sub));
  w.set(actor, "Emitters", Value::of_array(std::move(list)));
  // It owns these sub-emitters, as an actor placed in a level does: the tick
  // makes no copies of them.
  w.world().emitter_seen.insert(actor);
  return actor;
}

Value range_value(float min, float max) { return Value::of_struct({Value::of_float(min), Value::of_float(max)}); }

Value range_vector_value(float x_min, float x_max, float y_min, float y_max, float z_min, float z_max) {
  // Arguments pair up by axis: 0, 1, 2, 3, 4, 5 gives {{0, 1}, {2, 3}, {4, 5}}.
  return Value::of_struct({range_value(x_min, x_max), range_value(y_min, y_max), range_value(z_min, z_max)});
}

Value size_point_value(float time, float size) {
  return Value::of_struct({Value::of_float(time), Value::of_float(size)});
}

Value color_point_value(float time, const Value& color) { return Value::of_struct({Value::of_float(time), color}); }

}  // namespace qv7::testing
