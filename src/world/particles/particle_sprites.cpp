#include "world/particles/particle_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/numeric.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/particles/emitter_tick.h"
#include "world/particles/particle_birth.h"

namespace qv7::world {
namespace {

// Two curve points closer in time than this interpolate as if this far apart.
constexpr float kMinCurveGap = 0.00001f;

using Rgb = std::array<float, 3>;

float lerp_curve(float a, float b, float x, float t0, float t1) {
  return a + (b - a) * (x - t0) / std::fmax(t1 - t0, kMinCurveGap);
}
Rgb lerp_curve(const Rgb& a, const Rgb& b, float x, float t0, float t1) {
  return {lerp_curve(a[0], b[0], x, t0, t1), lerp_curve(a[1], b[1], x, t0, t1), lerp_curve(a[2], b[2], x, t0, t1)};
}

float point_value(const SizeScalePoint& p) { return p.scale; }
Rgb point_value(const ColorScalePoint& p) { return {p.color[0], p.color[1], p.color[2]}; }

// The curve at relative age w, run `repeats` times over one life. The
// points are taken in list order, not sorted. The list is not empty.
template <class Point>
auto curve_at(const std::vector<Point>& points, float repeats, float w) {
  float x = 1.0f;
  if (!(w >= 1.0f)) {
    const float y = repeats * w;
    x = y - std::trunc(y);
  }
  if (points[0].time >= x || points.size() == 1) return point_value(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].time >= x) {
      return lerp_curve(point_value(points[i - 1]), point_value(points[i]), x, points[i - 1].time, points[i].time);
    }
  }
  return point_value(points.back());
}

float faded_alpha(const EmitterParams& p, float w) {
  float alpha = p.opacity;
  if (p.fade_in_end_time) {
    const float e = *p.fade_in_end_time;
    if (e > 0.0f && w < e) alpha *= w / e;
  }
  if (p.fade_out_start_time) {
    const float f = *p.fade_out_start_time;
    if (f < 1.0f && w > f) alpha *= std::fmax((1.0f - w) / (1.0f - f), 0.0f);
  }
  return alpha;
}

// The texture rectangle of the particle's cell: animated over its life
// from the first to the last cell, or the cell it was born with. The cell
// arithmetic runs in 64 bits so that no subdivision setting overflows.
std::array<float, 4> cell_rectangle(const EmitterParams& p, const Particle& q, float w) {
  std::int64_t cell = q.subdivision;
  if (p.subdivision_end > p.subdivision_start && !p.use_random_subdivision) {
    const std::int64_t start = p.subdivision_start;
    const float span = static_cast<float>(static_cast<std::int64_t>(p.subdivision_end) - start + 1);
    cell = std::clamp<std::int64_t>(start + core::float_to_int_saturating(w * span), core::kIntMin, core::kIntMax);
  }
  const std::int64_t u = std::max(p.texture_u_subdivisions, 1);
  const std::int64_t v = std::max(p.texture_v_subdivisions, 1);
  const std::int64_t col = ((cell % u) + u) % u;
  const std::int64_t row = (((cell / u) % v) + v) % v;
  const float uf = static_cast<float>(u), vf = static_cast<float>(v);
  return {static_cast<float>(col) / uf, static_cast<float>(row) / vf, static_cast<float>(col + 1) / uf,
          static_cast<float>(row + 1) / vf};
}

// The view of one Emitter actor the sprites need.
struct SpriteFrame {
  core::Vec3 location;
  RotationAxes axes;
  core::Vec3 right, up, toward;
};

// Appends the particle's sprite; a beam of zero length gives none.
void append_sprite(std::vector<ParticleSprite>& out, const EmitterParams& p, const Particle& q,
                   const SpriteFrame& f) {
  const float w = std::clamp(q.age / q.lifetime, 0.0f, 1.0f);
  const float s = p.size_scale.empty() ? 1.0f : curve_at(p.size_scale, p.size_scale_repeats, w);
  const Rgb c = p.color_scale.empty() ? Rgb{1.0f, 1.0f, 1.0f} : curve_at(p.color_scale, p.color_scale_repeats, w);

  ParticleSprite sprite;
  const core::Vec3 at =
      p.coordinate_system == kCoordinatesRelative ? f.location + rotate_by_axes(f.axes, q.location) : q.location;
  if (p.is_beam) {
    const core::Vec3 end = p.coordinate_system == kCoordinatesAbsolute ? q.beam_end
                                                                       : f.location + rotate_by_axes(f.axes, q.beam_end);
    const core::Vec3 d = particle_normalize(end - at);
    if (d == core::Vec3{}) return;
    core::Vec3 side = particle_normalize(core::vec_cross(d, f.toward));
    if (side == core::Vec3{}) side = f.right;
    const core::Vec3 g = side * (s * q.size[0] * 0.5f);
    sprite.corners = {at - g, end - g, end + g, at + g};
  } else {
    const float hx = q.size[0] * s * 0.5f;
    const float hy = q.size[1] * s * 0.5f;
    const float cs = std::cos(q.spin), sn = std::sin(q.spin);
    const core::Vec3 a = f.right * cs + f.up * sn;
    const core::Vec3 b = f.up * cs - f.right * sn;
    sprite.corners = {at - a * hx + b * hy, at + a * hx + b * hy, at + a * hx - b * hy, at - a * hx - b * hy};
  }
  sprite.texture = p.texture;
  sprite.uv = cell_rectangle(p, q, w);
  sprite.color = {c[0] * q.color_multiplier[0], c[1] * q.color_multiplier[1], c[2] * q.color_multiplier[2]};
  sprite.alpha = std::clamp(faded_alpha(p, w), 0.0f, 1.0f);
  sprite.blend = p.blend;
  out.push_back(sprite);
}

}  // namespace

std::vector<EmitterKey> collect_emitter_entries(script::Vm& vm) {
  const World& world = world_of(vm);
  std::vector<EmitterKey> keys;
  keys.reserve(world.emitters.size());
  for (const auto& entry : world.emitters) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<ParticleSprite> collect_particle_sprites(script::Vm& vm, core::Vec3 right, core::Vec3 up) {
  const std::vector<EmitterKey> keys = collect_emitter_entries(vm);
  std::vector<ParticleSprite> sprites;
  // One allocation for the whole list: at most one sprite per particle.
  sprites.reserve(count_live_particles(vm));
  SpriteFrame frame;
  frame.right = right;
  frame.up = up;
  frame.toward = core::vec_cross(up, right);
  std::optional<std::uint32_t> framed_actor;
  bool hidden = false;
  for (const EmitterKey& key : keys) {
    const script::ObjId actor{key.first};
    // Keys come sorted, so one actor's slots follow each other.
    if (framed_actor != key.first) {
      framed_actor = key.first;
      hidden = script::arg_bool(property_ref(vm, actor, "bHidden"));
      if (!hidden) {
        frame.location = script::arg_vector(property_ref(vm, actor, "Location"));
        frame.axes = actor_rotation_axes(vm, actor);
      }
    }
    if (hidden) continue;
    const EmitterInstance& instance = world_of(vm).emitters.at(key);
    for (const Particle& q : instance.particles) append_sprite(sprites, instance.params, q, frame);
  }
  return sprites;
}

}  // namespace qv7::world
