#include "world/particles/emitter_tick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/mat4.h"
#include "core/numeric.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/anim/bone_positions.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"
#include "world/particles/emitter_spawn.h"
#include "world/particles/particle_birth.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using script::ValueTag;

constinit core::CachedSwitch particle_debug_switch{"QV7_PARTICLE_DEBUG"};
// Parameters are read again once the frame has moved on more than this.
constexpr std::uint64_t kParamsRefreshFrames = 7;
// The line fill never starts below this share of the line.
constexpr float kMinLineFill = 0.02f;
constexpr float kMinMeanLifetime = 0.05f;
// The debug report shows this many particles of each instance.
constexpr std::size_t kDebugParticles = 3;
// A line expression answers a struct of the origin and three axes.
constexpr std::size_t kLineSampleMembers = 4;

// What the tick works out once per Emitter actor.
struct EmitterActorFrame {
  core::Vec3 location;
  RotationAxes axes;
  bool hidden = false;
  std::optional<std::vector<LineSample>> line;
  float fill = 1.0f;
};

bool object_usable(const script::Vm& vm, ObjId id) {
  return id.index < vm.db.objects.size() && !vm.db.objects.at(id).destroyed;
}

core::Vec3 member_vector(const Value& v, std::size_t i) {
  return v.visit_member(i, [](const Value& m) { return script::arg_vector(m); });
}

// The actor's line expression of this tick: 25 frames along a line from
// its delegate, the fill timer advanced. None without a usable delegate, or
// when one answer is not a struct of an origin and three axes (the calls
// stop there).
void evaluate_line_expression(script::Vm& vm, ObjId actor, float dt, EmitterActorFrame& frame) {
  const Value& delegate = property_ref(vm, actor, "__LineExpression__");
  if (!delegate.is(ValueTag::Delegate) || delegate.delegate_function().is_none()) return;
  const std::optional<ObjId> target = delegate.delegate_object();
  if (!target || !object_usable(vm, *target)) return;
  const std::string function = std::string(vm.db.name_text_or_bad(delegate.delegate_function()));

  const float t = (world_of(vm).line_fill_timers[actor] += dt);
  frame.fill = 1.0f;
  const float time_to_fill = script::arg_float(property_ref(vm, actor, "fTimeToFill"));
  if (script::arg_bool(property_ref(vm, actor, "bAddOverTime")) && time_to_fill > 0.0f) {
    frame.fill = std::fmin(1.0f, std::fmax(kMinLineFill, t / time_to_fill));
  }

  std::vector<LineSample> samples;
  samples.reserve(kLineSampleCount);
  for (std::size_t i = 0; i < kLineSampleCount; ++i) {
    const float at = static_cast<float>(i) / static_cast<float>(kLineSampleCount - 1);
    const Value answer = call_event(vm, *target, function, {Value::of_float(at)});
    if (!answer.is(ValueTag::Struct) || answer.member_count() < kLineSampleMembers) return;
    samples.push_back(
        {member_vector(answer, 0), member_vector(answer, 1), member_vector(answer, 2), member_vector(answer, 3)});
  }
  frame.line = std::move(samples);
}

// Moves and ages the particles, replaces or removes the dead, then spawns,
// never past `most` particles (what the level's bound leaves this instance);
// the births that bound holds back are added to `refused`.
void simulate_instance(EmitterInstance& instance, const EmitterActorFrame& frame,
                       std::span<const core::Vec3> bones, float dt, std::uint64_t most,
                       std::uint64_t& refused) {
  const EmitterParams& p = instance.params;
  const bool active = !p.disabled && !instance.stopped;
  std::vector<Particle>& particles = instance.particles;
  const bool follow_bones = p.use_skeletal_location_as == kSkeletalFollow && !bones.empty();

  std::size_t j = 0;
  while (j < particles.size()) {
    Particle& q = particles[j];
    q.velocity = q.velocity + p.acceleration * dt;
    q.location = q.location + q.velocity * dt;
    if (follow_bones) {
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(q.bone, bones.size() - 1));
      const core::Vec3 now = scale_each(bones[k], p.skeletal_scale);
      core::Vec3 d = now - q.bone_offset;
      if (p.coordinate_system != kCoordinatesRelative) d = rotate_by_axes(frame.axes, d);
      q.location = q.location + d;
      q.bone_offset = now;
    }
    q.age += dt;
    q.spin += q.spin_rate * dt;
    if (!(q.age >= q.lifetime)) {
      ++j;
      continue;
    }
    if (p.respawn_dead_particles && active) {
      const float overshoot = q.age - q.lifetime;
      particles[j] = make_particle(instance, p, frame.location, frame.axes, bones, overshoot);
      ++j;
      continue;
    }
    // The last particle takes the dead one's place and is updated next.
    if (j + 1 != particles.size()) particles[j] = particles.back();
    particles.pop_back();
  }

  if (!active) {
    instance.pending = 0;
    return;
  }
  const std::uint64_t limit = effective_particle_limit(p);
  const auto room_below = [&particles](std::uint64_t cap) {
    return particles.size() < cap ? cap - particles.size() : 0;
  };
  // A burst is added whatever the count, but never past the per-emitter cap
  // nor the level's.
  const std::uint64_t wanted = std::min({limit, instance.pending, room_below(kMaxParticlesPerEmitter)});
  const std::uint64_t burst = std::min(wanted, room_below(most));
  refused += wanted - burst;
  for (std::uint64_t i = 0; i < burst; ++i) {
    particles.push_back(make_particle(instance, p, frame.location, frame.axes, bones, 0.0f));
  }
  instance.pending = 0;

  float rate = p.initial_particles_per_second;
  if (instance.spawned >= limit) {
    rate = p.particles_per_second;
  } else if (p.automatic_initial_spawning) {
    const float mean_lifetime = (p.lifetime_range.min + p.lifetime_range.max) * 0.5f;
    rate = static_cast<float>(limit) / std::fmax(mean_lifetime, kMinMeanLifetime);
  }
  instance.spawn_credit += rate * dt;
  while (instance.spawn_credit >= 1.0f && particles.size() < limit) {
    if (particles.size() >= most) {
      // The credit is kept as the emitter's own limit keeps it.
      refused += std::min(room_below(limit), core::float_to_u64_saturating(instance.spawn_credit));
      break;
    }
    instance.spawn_credit -= 1.0f;
    particles.push_back(make_particle(instance, p, frame.location, frame.axes, bones, 0.0f));
    instance.spawned = std::min(instance.spawned + 1, limit);
  }
  instance.spawn_credit = std::fmin(instance.spawn_credit, 1.0f);
}

void write_debug_report(script::Vm& vm, ObjId actor, std::uint64_t slot, const EmitterInstance& instance,
                        core::Vec3 origin) {
  const EmitterParams& p = instance.params;
  const std::string_view name = vm.db.name_text_or_bad(vm.db.objects.at(actor).name);
  std::string out = fmt::format(
      "emitter {} #{}: beam {} disabled {} max {} pps {} initial {} auto {} life {}..{} size {}..{} "
      "material {} blend {} coords {} alive {}\n",
      name, slot, p.is_beam, p.disabled, p.max_particles, core::float_plain(p.particles_per_second),
      core::float_plain(p.initial_particles_per_second), p.automatic_initial_spawning,
      core::float_plain(p.lifetime_range.min), core::float_plain(p.lifetime_range.max),
      core::float_plain(p.start_size_range.x.min), core::float_plain(p.start_size_range.x.max),
      script::debug_text(p.texture), particle_blend_name(p.blend), p.coordinate_system, instance.particles.size());
  const std::size_t shown = std::min(instance.particles.size(), kDebugParticles);
  for (std::size_t i = 0; i < shown; ++i) {
    const Particle& q = instance.particles[i];
    out += fmt::format("   particle at {} (emitter origin {}) size {} age {:.1f}/{:.1f}\n",
                       core::vec3_debug(q.location), core::vec3_debug(origin), core::debug_string(q.size), q.age,
                       q.lifetime);
  }
  std::vector<std::pair<float, float>> sizes;
  for (const SizeScalePoint& s : p.size_scale) sizes.emplace_back(s.time, s.scale);
  std::vector<std::pair<float, std::array<float, 4>>> colors;
  for (const ColorScalePoint& c : p.color_scale) colors.emplace_back(c.time, c.color);
  const RangeVector& m = p.color_multiplier_range;
  const std::array<std::pair<float, float>, 3> mult = {
      {{m.x.min, m.x.max}, {m.y.min, m.y.max}, {m.z.min, m.z.max}}};
  out += fmt::format("   size scale {} x{} colour scale {} opacity {} fade in {} out {} mult {}\n",
                     core::debug_string(sizes), core::float_plain(p.size_scale_repeats), core::debug_string(colors),
                     core::float_plain(p.opacity), core::debug_string(p.fade_in_end_time),
                     core::debug_string(p.fade_out_start_time), core::debug_string(mult));
  std::fputs(out.c_str(), stderr);
}

// The bone start points of the instance's skeletal actor this tick, looked
// up once per actor and tick.
std::span<const core::Vec3> bone_points(script::Vm& vm, const EmitterParams& p,
                                        std::vector<std::pair<ObjId, std::vector<core::Vec3>>>& cache) {
  if (p.use_skeletal_location_as == 0 || !p.skeletal_mesh_actor) return {};
  const ObjId source = *p.skeletal_mesh_actor;
  if (!object_usable(vm, source)) return {};
  for (const auto& entry : cache) {
    if (entry.first == source) return entry.second;
  }
  cache.emplace_back(source, actor_bone_positions(vm, source).value_or(std::vector<core::Vec3>{}));
  return cache.back().second;
}

}  // namespace

RotationAxes actor_rotation_axes(script::Vm& vm, ObjId actor) {
  const core::Mat3 m = read_rotation_rows(vm, actor);
  return {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
}

void tick_emitters(script::Vm& vm, float dt) {
  const std::optional<script::EntryIndex> emitter_class = vm.db.find_class_by_name("Emitter");
  if (!emitter_class) return;
  const std::vector<ObjId> actors = world_of(vm).actors;
  const std::uint64_t frame_number = world_of(vm).frame_count;
  const bool debug = particle_debug_switch.present();

  std::vector<EmitterKey> seen;
  // Few actors share a skeletal source, so a list serves as the tick's cache.
  std::vector<std::pair<ObjId, std::vector<core::Vec3>>> bone_cache;
  // The particles alive in every instance, kept up to date as each one
  // moves on, so that none is born past the level's bound.
  std::uint64_t live = count_live_particles(vm);
  world_of(vm).particle_cuts.systems = 0;
  for (const ObjId actor : actors) {
    const script::ScriptObject& object = vm.db.objects.at(actor);
    if (!object.class_entry || object.destroyed || !script::entry_is_a(vm.db, *emitter_class, *object.class_entry)) {
      continue;
    }
    if (seen.size() >= kMaxEmitterSystems) {
      // The level runs as many systems as it may: the rest are counted, not
      // read (nothing of script runs for them either).
      const Value& slots = property_ref(vm, actor, "Emitters");
      if (slots.is(ValueTag::Array)) world_of(vm).particle_cuts.systems += slots.as_array().size();
      continue;
    }
    spawn_emitter_instance(vm, actor);
    const Value emitters = get_property(vm, actor, "Emitters");
    if (!emitters.is(ValueTag::Array)) continue;

    EmitterActorFrame frame;
    frame.location = get_float_vector_property(vm, actor, "Location");
    frame.axes = actor_rotation_axes(vm, actor);
    frame.hidden = script::arg_bool(property_ref(vm, actor, "bHidden"));
    if (!frame.hidden) evaluate_line_expression(vm, actor, dt, frame);

    const std::vector<Value>& elements = emitters.as_array();
    for (std::size_t slot = 0; slot < elements.size(); ++slot) {
      if (seen.size() >= kMaxEmitterSystems) {
        world_of(vm).particle_cuts.systems += elements.size() - slot;
        break;
      }
      const std::optional<ObjId> sub = existing_object(vm, script::arg_object(elements[slot]));
      if (!sub) continue;
      const EmitterKey key{actor.index, slot};
      seen.push_back(key);

      auto found = world_of(vm).emitters.find(key);
      const bool created = found == world_of(vm).emitters.end() || frame_number - found->second.params_frame > kParamsRefreshFrames;
      if (created) {
        EmitterParams params = read_emitter_params(vm, actor, *sub);
        World& world = world_of(vm);
        found = world.emitters.find(key);
        if (found == world.emitters.end()) {
          found = world.emitters.emplace(key, new_emitter_instance(key, *sub, std::move(params), frame_number)).first;
        } else {
          found->second.params = std::move(params);
          found->second.params_frame = frame_number;
        }
      }
      const std::span<const core::Vec3> bones = bone_points(vm, found->second.params, bone_cache);
      // Nothing below calls into script code, so the instance stays put.
      World& world = world_of(vm);
      EmitterInstance& instance = world.emitters.find(key)->second;
      instance.line_samples = frame.line;
      if (frame.line) instance.line_fill = frame.fill;
      if (!frame.hidden) {
        // What script code did to other instances meanwhile only ever
        // leaves `live` too high.
        const std::uint64_t others = live > instance.particles.size() ? live - instance.particles.size() : 0;
        const std::uint64_t most = kMaxLiveParticles > others ? kMaxLiveParticles - others : 0;
        simulate_instance(instance, frame, bones, dt, most, world.particle_cuts.births);
        live = others + instance.particles.size();
      }
      if (created && debug) write_debug_report(vm, actor, slot, instance, frame.location);
    }
  }

  std::sort(seen.begin(), seen.end());
  std::erase_if(world_of(vm).emitters, [&seen](const auto& entry) {
    return !std::binary_search(seen.begin(), seen.end(), entry.first);
  });
}

}  // namespace qv7::world
