/*
 * Carries three script calls over to emitters, which exist on two levels: script objects with
 * properties, and the running instances in the World's emitter map. Kill writes the properties of
 * the actor and its sub-emitters and then marks the actor's instances stopped. Trigger and
 * SpawnParticle find their instances through the sub-emitter object. SpawnParticle makes no
 * particles itself; it only raises a count that the tick works off.
 */
#include "world/natives/particle_natives.h"

#include <fmt/format.h>

#include "script/native_args.h"
#include "script/objects.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"
#include "world/particles/emitter_spawn.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr std::size_t kCountArg = 0;
// The flags a killed emitter's sub-emitters lose, so that none respawns.
constexpr script::NameText kStoppedEmitterFlags[] = {"RespawnDeadParticles", "AutomaticInitialSpawning",
                                                    "AutoReset", "AutoDestroy"};

// Every instance of the World whose sub-emitter is `emitter`.
template <class F>
void for_each_instance_of(script::Vm& vm, ObjId emitter, F f) {
  // Walks the whole map, because its key begins with the actor's index and cannot be searched by
  // sub-emitter.
  for (auto& entry : world_of(vm).emitters) {
    if (entry.second.emitter_object == emitter) f(entry.second);
  }
}

}  // namespace

script::NativeResult native_emitter_kill(script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> actor = existing_object(vm, self);
  if (!actor) return Value();
  const std::string name = script::object_name(vm.db, *actor);
  script::push_script_log_uncapped(vm, fmt::format("emitter killed: {}", name));
  // Has to run before Emitters is read: this is the step that gives a spawned actor its own
  // sub-emitters, and a list read earlier could still name the shared ones.
  spawn_emitter_instance(vm, *actor);

  // Kept as a local value, not a reference, since the loop writes properties while it walks the
  // list.
  const Value emitters = get_property(vm, *actor, "Emitters");
  if (emitters.is(script::ValueTag::Array)) {
    const bool spawned_actor = !is_package_object(vm, *actor);
    for (const Value& element : emitters.as_array()) {
      const std::optional<ObjId> sub = existing_object(vm, script::arg_object(element));
      if (!sub) continue;
      // Writing to a sub-emitter that belongs to a package would change it for other users too. An
      // actor that is itself a package object does not take this branch, so its package
      // sub-emitters are written.
      if (spawned_actor && is_package_object(vm, *sub)) {
        script::push_script_log_uncapped(vm, fmt::format("emitter kill skipped a shared default: {}", name));
        continue;
      }
      for (const script::NameText flag : kStoppedEmitterFlags) {
        set_property(vm, *sub, flag, Value::of_bool(false));
      }
      // The flags above do not cover spawning by rate, so both rates go to zero as well.
      set_property(vm, *sub, "InitialParticlesPerSecond", Value::of_float(0.0f));
      set_property(vm, *sub, "ParticlesPerSecond", Value::of_float(0.0f));
    }
  }
  // The opposite of what the sub-emitters got: they lose AutoDestroy, while the actor gains it so
  // that it goes away as a whole.
  set_property(vm, *actor, "AutoDestroy", Value::of_bool(true));
  set_property(vm, *actor, "AutoReset", Value::of_bool(false));
  for (auto& entry : world_of(vm).emitters) {
    // Matched by actor, not by sub-emitter, so instances of a sub-emitter skipped above are
    // stopped too.
    if (entry.first.first == actor->index) entry.second.stopped = true;
  }
  return Value();
}

script::NativeResult native_particle_emitter_trigger(script::Vm& vm, std::optional<ObjId> self,
                                                     std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> emitter = existing_object(vm, self);
  if (!emitter) return Value();
  if (script::arg_bool(property_ref(vm, *emitter, "TriggerDisabled"))) {
    const bool disabled = script::arg_bool(property_ref(vm, *emitter, "Disabled"));
    // A second trigger undoes the first. The reset below is tested on its own, so one call can do
    // both.
    set_property(vm, *emitter, "Disabled", Value::of_bool(!disabled));
  }
  if (script::arg_bool(property_ref(vm, *emitter, "ResetOnTrigger"))) {
    for_each_instance_of(vm, *emitter, [](EmitterInstance& instance) {
      instance.particles.clear();
      // The counters restart together with the emptied particle list; `pending` and `stopped` keep
      // their values.
      instance.spawned = 0;
      instance.spawn_credit = 0.0f;
    });
  }
  return Value();
}

script::NativeResult native_particle_emitter_spawn_particle(script::Vm& vm, std::optional<ObjId> self,
                                                            std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (args.empty()) return Value();
  const std::int32_t count = script::int_arg(args, kCountArg);
  const std::optional<ObjId> emitter = existing_object(vm, self);
  if (!emitter || count <= 0) return Value();
  // The count is positive by now, so widening is exact. A count of -1 would otherwise turn into
  // the largest 64-bit number.
  const auto more = static_cast<std::uint64_t>(count);
  for_each_instance_of(vm, *emitter, [more](EmitterInstance& instance) {
    // Saturating: the tick makes at most the limit of them anyway.
    instance.pending = instance.pending > UINT64_MAX - more ? UINT64_MAX : instance.pending + more;
  });
  return Value();
}

void register_particle_natives(script::Vm& vm) {
  script::register_native(vm, "Emitter.Kill", &native_emitter_kill);
  script::register_native(vm, "ParticleEmitter.Trigger", &native_particle_emitter_trigger);
  script::register_native(vm, "ParticleEmitter.SpawnParticle", &native_particle_emitter_spawn_particle);
}

}  // namespace qv7::world
