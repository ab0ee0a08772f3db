/*
 * Turns the script properties of one sub-emitter into an EmitterParams record. read_emitter_params
 * looks up each property by name and hands structs and arrays to small converters, which fall back
 * to defaults when a value has another shape. Lists and fades guarded by a switch property stay
 * empty while that switch is off. Nothing is kept between calls: the tick reads a record when it
 * makes an instance and replaces it with a new one as the frames move on.
 */
#include "world/particles/emitter_params.h"

#include <algorithm>
#include <string>

#include "core/numeric.h"
#include "core/text.h"
#include "script/class_db.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {
namespace {

using script::Value;
using script::ValueTag;

// The class whose polar start radius is read at this share.
constexpr std::string_view kShortRadiusClass = "VezoreravEzud";
constexpr float kShortRadiusFactor = 0.6f;
constexpr float kColorByteScale = 255.0f;
// Texture subdivisions below this read as one cell.
constexpr std::int32_t kMinSubdivisions = 2;

// A struct without members is treated like a value of the wrong kind, so the readers below give
// their defaults for both.
bool has_members(const Value& v) { return v.is(ValueTag::Struct) && v.member_count() > 0; }

// The index is checked before the visit, so a short struct is allowed: a range with the single
// member 5 reads as min 5, max 0.
float member_number(const Value& v, std::size_t i) {
  if (i >= v.member_count()) return 0.0f;
  return v.visit_member(i, [](const Value& m) { return script::arg_float(m); });
}

// Members count by position, not by name: 0 is min and 1 is max.
FloatRange range_of(const Value& v) {
  if (!has_members(v)) return {};
  return {member_number(v, 0), member_number(v, 1)};
}

RangeVector range_vector_of(const Value& v) {
  if (!has_members(v)) return {};
  RangeVector out;
  // The pointers let the member's position pick the axis. Axes the struct lacks keep 0 to 0, and
  // members past the third are ignored.
  FloatRange* axes[] = {&out.x, &out.y, &out.z};
  for (std::size_t i = 0; i < 3 && i < v.member_count(); ++i) {
    *axes[i] = v.visit_member(i, [](const Value& m) { return range_of(m); });
  }
  return out;
}

// The point list of SizeScale; times spread evenly over one life when the
// regular scale is asked for and there are two points or more.
std::vector<SizeScalePoint> size_points(const Value& v, bool regular) {
  std::vector<SizeScalePoint> points;
  if (!v.is(ValueTag::Array)) return points;
  const std::vector<Value>& elements = v.as_array();
  const std::size_t n = elements.size();
  points.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Value& e = elements[i];
    SizeScalePoint p;
    // An element of the wrong kind still yields a point, with time 0 and scale 1, so the list
    // keeps its length and the even spacing below is not disturbed.
    if (e.is(ValueTag::Struct) && e.member_count() >= 2) p.scale = member_number(e, 1);
    // Five points get the times 0, 0.25, 0.5, 0.75 and 1, whatever times they carry. A lone point
    // keeps its own time, as n - 1 would be a division by zero.
    if (regular && n > 1) {
      p.time = static_cast<float>(i) / static_cast<float>(n - 1);
    } else if (has_members(e)) {
      p.time = member_number(e, 0);
    }
    points.push_back(p);
  }
  return points;
}

// The struct the class declares for the colour of a ColorScale point: the
// type of member 1 of the array's element struct.
std::optional<script::EntryIndex> color_scale_color_struct(script::Vm& vm, script::ObjId emitter) {
  // Each step that finds nothing ends the search with no struct; the caller passes that on to
  // color_layout as it is.
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(emitter).class_entry;
  if (!cls) return std::nullopt;
  const std::optional<script::EntryIndex> point = script::property_struct_entry(vm.db, *cls, "ColorScale");
  if (!point || *point >= vm.db.entry_count()) return std::nullopt;
  constexpr std::uint64_t kColorMember = 1;
  // The member is matched by its slot number, not by its place in the property list.
  for (const script::PropertyRecord& member : vm.db.entry(*point).properties) {
    if (member.slot == kColorMember) return script::record_struct_entry(member);
  }
  return std::nullopt;
}

// Every element gives a point: one without a colour member stays white, and one that is no struct
// also keeps time 0.
std::vector<ColorScalePoint> color_points(const Value& v, const script::ColorLayout& layout) {
  std::vector<ColorScalePoint> points;
  if (!v.is(ValueTag::Array)) return points;
  points.reserve(v.as_array().size());
  for (const Value& e : v.as_array()) {
    ColorScalePoint p;
    if (has_members(e)) p.time = member_number(e, 0);
    if (e.is(ValueTag::Struct) && e.member_count() >= 2) {
      p.color = e.visit_member(1, [&](const Value& c) { return color_to_floats(c, layout); });
    }
    points.push_back(p);
  }
  return points;
}

// Styles other than 2, 3, 5 and 6 all fall back to Alpha, 0 included.
ParticleBlend blend_of_draw_style(std::uint8_t style) {
  switch (style) {
    case 2:
    case 5: return ParticleBlend::Modulate;
    case 3:
    case 6: return ParticleBlend::Additive;
    default: return ParticleBlend::Alpha;
  }
}

}  // namespace

// Alpha leaves the switch for the shared return, so a byte outside the enum is named "Alpha" too.
std::string_view particle_blend_name(ParticleBlend blend) {
  switch (blend) {
    case ParticleBlend::Additive: return "Additive";
    case ParticleBlend::Modulate: return "Modulate";
    case ParticleBlend::Alpha: break;
  }
  return "Alpha";
}

// Zero is replaced before the cap is applied: 0 gives 128, 50 gives 50 and 20000 gives 16384.
std::uint64_t effective_particle_limit(const EmitterParams& params) {
  const std::uint64_t limit = params.max_particles == 0 ? kDefaultParticleLimit : params.max_particles;
  return std::min(limit, kMaxParticlesPerEmitter);
}

std::array<float, 4> color_to_floats(const Value& value, const script::ColorLayout& layout) {
  std::array<float, 4> out{1.0f, 1.0f, 1.0f, 1.0f};
  if (!has_members(value)) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The layout says which member holds component i, so the struct may store its colours in
    // another order. Levels are not clamped: 51 gives 0.2 and 510 gives 2.
    const std::size_t at = layout.rgba[i];
    if (at >= value.member_count()) continue;
    const std::int32_t level = value.visit_member(at, [](const Value& m) { return script::arg_int(m); });
    out[i] = static_cast<float>(level) / kColorByteScale;
  }
  return out;
}

EmitterParams read_emitter_params(script::Vm& vm, script::ObjId actor, script::ObjId emitter) {
  EmitterParams p;
  // Every reference below is used before the next lookup; nothing here calls
  // into script code.
  auto prop = [&](script::NameText name) -> const Value& { return property_ref(vm, emitter, name); };
  auto number = [&](script::NameText name) { return script::arg_float(prop(name)); };
  auto integer = [&](script::NameText name) { return script::arg_int(prop(name)); };
  auto truth = [&](script::NameText name) { return script::arg_bool(prop(name)); };

  p.blend = blend_of_draw_style(core::low_byte(integer("DrawStyle")));
  // Read into a local first: as an argument beside prop("SizeScale"), this lookup could run while
  // that reference is still waiting to be used.
  const bool regular_size_scale = truth("UseRegularSizeScale");
  if (truth("UseSizeScale")) p.size_scale = size_points(prop("SizeScale"), regular_size_scale);
  if (truth("UseColorScale")) {
    // Worked out once for the whole list, and before the ColorScale reference is taken.
    const script::ColorLayout layout = script::color_layout(vm.db, color_scale_color_struct(vm, emitter));
    p.color_scale = color_points(prop("ColorScale"), layout);
  }
  // The optional is set only when the switch is on, which keeps "no fade" distinct from a fade
  // time of 0.
  if (truth("FadeIn")) p.fade_in_end_time = number("FadeInEndTime");
  if (truth("FadeOut")) p.fade_out_start_time = number("FadeOutStartTime");
  p.opacity = number("Opacity");
  // Zero counts as unset and becomes the field's default, so a sub-emitter cannot ask for full
  // transparency this way.
  if (p.opacity == 0.0f) p.opacity = 1.0f;
  // Any class with "beam" somewhere in its name, in any case, counts as a beam; its ancestry is
  // not consulted.
  p.is_beam = core::ascii_lower(class_name_text(vm, emitter)).find("beam") != std::string::npos;
  p.disabled = truth("Disabled");
  // Zero is stored as it is and gets its meaning in effective_particle_limit, so users of the
  // limit must go through that function.
  p.max_particles = core::float_to_u64_saturating(number("MaxParticles"));
  p.particles_per_second = number("ParticlesPerSecond");
  p.initial_particles_per_second = number("InitialParticlesPerSecond");
  p.automatic_initial_spawning = truth("AutomaticInitialSpawning");
  p.lifetime_range = range_of(prop("LifetimeRange"));
  p.start_location_offset = script::arg_vector(prop("StartLocationOffset"));
  p.start_location_range = range_vector_of(prop("StartLocationRange"));
  p.start_location_shape = core::low_byte(integer("StartLocationShape"));
  p.sphere_radius_range = range_of(prop("SphereRadiusRange"));
  p.start_location_polar_range = range_vector_of(prop("StartLocationPolarRange"));
  p.start_velocity_range = range_vector_of(prop("StartVelocityRange"));
  p.acceleration = script::arg_vector(prop("Acceleration"));
  p.start_size_range = range_vector_of(prop("StartSizeRange"));
  p.uniform_size = truth("UniformSize");
  p.size_scale_repeats = number("SizeScaleRepeats");
  // The negated test also catches NaN, which a plain "less than 1" would let through. Thus 0 and
  // NaN become 1, while 2.5 stays.
  if (!(p.size_scale_repeats >= 1.0f)) p.size_scale_repeats = 1.0f;
  p.color_scale_repeats = number("ColorScaleRepeats");
  if (!(p.color_scale_repeats >= 1.0f)) p.color_scale_repeats = 1.0f;
  p.color_multiplier_range = range_vector_of(prop("ColorMultiplierRange"));
  p.spin_particles = truth("SpinParticles");
  p.spins_per_second_range = range_of(prop("SpinsPerSecondRange"));
  p.start_spin_range = range_of(prop("StartSpinRange"));
  p.coordinate_system = core::low_byte(integer("CoordinateSystem"));
  p.texture = script::arg_object(prop("Texture"));
  p.texture_u_subdivisions = integer("TextureUSubdivisions");
  // Zero and negative counts become one cell as well, which keeps the field's minimum of 1.
  if (p.texture_u_subdivisions < kMinSubdivisions) p.texture_u_subdivisions = 1;
  p.texture_v_subdivisions = integer("TextureVSubdivisions");
  if (p.texture_v_subdivisions < kMinSubdivisions) p.texture_v_subdivisions = 1;
  p.subdivision_start = integer("SubdivisionStart");
  p.subdivision_end = integer("SubdivisionEnd");
  p.use_random_subdivision = truth("UseRandomSubdivision");
  p.use_skeletal_location_as = core::low_byte(integer("UseSkeletalLocationAs"));
  p.skeletal_mesh_actor = script::arg_object(prop("SkeletalMeshActor"));
  p.skeletal_scale = script::arg_vector(prop("SkeletalScale"));
  p.relative_bone_index_range = range_of(prop("RelativeBoneIndexRange"));
  p.respawn_dead_particles = truth("RespawnDeadParticles");
  p.beam_distance_range = range_of(prop("BeamDistanceRange"));
  p.offset_range = range_vector_of(prop("OffsetRange"));

  // This tests the class of the Emitter actor, not of the sub-emitter, and ignores case. Only z,
  // the polar radius, shrinks: 100 to 200 becomes 60 to 120, while the angles and the sphere
  // radius stay. The factor does not build up over refreshes, because each read starts again from
  // the property values.
  if (core::ascii_iequals(class_name_text(vm, actor), kShortRadiusClass)) {
    p.start_location_polar_range.z.min *= kShortRadiusFactor;
    p.start_location_polar_range.z.max *= kShortRadiusFactor;
  }
  return p;
}

}  // namespace qv7::world
