/*
 * Checks how script properties of a sub-emitter become an EmitterParams value, mostly through a
 * table of cases. Each case sets a few properties on a new sub-emitter, reads it back and hands
 * the result to its own check. The odd inputs matter most: wrong value types, short structs,
 * negative or huge numbers and NaN all have a defined reading. Further tests cover what depends on
 * class names, both of the sub-emitter and of the actor that owns it, and the turning of colour
 * structs into floats.
 */
#include "world/particles/emitter_params.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "script/struct_members.h"
#include "script/vm.h"
#include "support/world_kit/particle_kit.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;

// Members are built in declared order, and the actor is added to the world, so w has to stay
// first.
class EmitterParamsTest : public ::testing::Test {
 protected:
  KitWorld w = testing::particle_kit();
  ObjId actor = w.add_actor("Emitter", "Emitter0");

  // Reads with a plain Emitter as the owner. A test that needs another owner class calls
  // read_emitter_params itself, since the owner's class can change the result.
  EmitterParams read(ObjId sub) { return read_emitter_params(w.vm(), actor, sub); }
};

TEST_F(EmitterParamsTest, AnObjectWithoutPropertiesAndAFreshSubEmitterGiveTheDefaults) {
  // Two ways to have nothing set: a class that lacks the properties altogether, and below a real
  // sub-emitter whose properties were left alone. Both must equal a default-built EmitterParams.
  const EmitterParams defaults = read(w.add_object("Object", "Plain"));
  EXPECT_EQ(defaults, EmitterParams{});
  EXPECT_EQ(defaults.blend, ParticleBlend::Alpha);
  EXPECT_EQ(defaults.opacity, 1.0f);
  EXPECT_EQ(defaults.size_scale_repeats, 1.0f);
  EXPECT_EQ(defaults.color_scale_repeats, 1.0f);
  EXPECT_EQ(defaults.texture_u_subdivisions, 1);
  EXPECT_EQ(defaults.texture_v_subdivisions, 1);
  EXPECT_EQ(read(testing::add_sub_emitter(w, "SpriteEmitter", "Fresh")), EmitterParams{});
}

// The properties are set in the listed order before the read, and check then gets the finished
// parameters. The label goes into the trace, because all cases fail from the same loop.
struct ParamCase {
  const char* label;
  std::vector<std::pair<const char*, Value>> properties;
  std::function<void(const EmitterParams&)> check;
};

TEST_F(EmitterParamsTest, ConversionsAndAdjustments) {
  // For the draw styles, 3 and 6 both give Additive and 5 gives Modulate, while 7 gives Alpha, the
  // same as a style that was never set.
  const ParamCase cases[] = {
      {"opacity 0 reads as 1", {{"Opacity", Value::of_float(0.0f)}},
       [](const EmitterParams& p) { EXPECT_EQ(p.opacity, 1.0f); }},
      {"opacity 0.001 stays", {{"Opacity", Value::of_float(0.001f)}},
       [](const EmitterParams& p) { EXPECT_EQ(p.opacity, 0.001f); }},
      {"max 2.5", {{"MaxParticles", Value::of_float(2.5f)}},
       [](const EmitterParams& p) {
         // The fraction is dropped, not rounded: 2.5 becomes 2.
         EXPECT_EQ(p.max_particles, 2u);
         EXPECT_EQ(effective_particle_limit(p), 2u);
       }},
      {"max -4", {{"MaxParticles", Value::of_float(-4.0f)}},
       [](const EmitterParams& p) {
         EXPECT_EQ(p.max_particles, 0u);
         // A negative maximum is stored as 0, and 0 stands for the default limit of 128, not for
         // an emitter without particles.
         EXPECT_EQ(effective_particle_limit(p), 128u);
       }},
      {"max 1e12 is capped where used", {{"MaxParticles", Value::of_float(1e12f)}},
       [](const EmitterParams& p) {
         // This is the float nearest to 1e12. The stored field keeps it whole, so code that sizes
         // or loops by the maximum has to go through effective_particle_limit, which applies the
         // cap.
         EXPECT_EQ(p.max_particles, 999999995904u);
         EXPECT_EQ(effective_particle_limit(p), kMaxParticlesPerEmitter);
       }},
      {"draw style 259 (low byte 3)", {{"DrawStyle", Value::of_int(259)}},
       [](const EmitterParams& p) { EXPECT_EQ(p.blend, ParticleBlend::Additive); }},
      {"draw style 7", {{"DrawStyle", Value::of_byte(7)}},
       [](const EmitterParams& p) { EXPECT_EQ(p.blend, ParticleBlend::Alpha); }},
      {"draw style 5", {{"DrawStyle", Value::of_byte(5)}},
       [](const EmitterParams& p) { EXPECT_EQ(p.blend, ParticleBlend::Modulate); }},
      {"draw style 6", {{"DrawStyle", Value::of_byte(6)}},
       [](const EmitterParams& p) { EXPECT_EQ(p.blend, ParticleBlend::Additive); }},
      {"repeats below 1 and NaN", {{"SizeScaleRepeats", Value::of_float(0.5f)},
                                   {"ColorScaleRepeats", Value::of_float(std::nanf(""))}},
       [](const EmitterParams& p) {
         // NaN fails every ordered comparison, so the lower bound of 1 has to be written in a way
         // that catches it as well as 0.5.
         EXPECT_EQ(p.size_scale_repeats, 1.0f);
         EXPECT_EQ(p.color_scale_repeats, 1.0f);
       }},
      {"subdivisions below 2", {{"TextureUSubdivisions", Value::of_int(-3)}, {"TextureVSubdivisions", Value::of_int(2)}},
       [](const EmitterParams& p) {
         EXPECT_EQ(p.texture_u_subdivisions, 1);
         EXPECT_EQ(p.texture_v_subdivisions, 2);
       }},
      {"one size point with regular times keeps its time",
       {{"UseSizeScale", Value::of_bool(true)}, {"UseRegularSizeScale", Value::of_bool(true)},
        {"SizeScale", Value::of_array({testing::size_point_value(0.3f, 2.0f)})}},
       [](const EmitterParams& p) {
         // Even spacing divides by the number of points less one, which is 0 for a single point,
         // so the written time 0.3 stays.
         EXPECT_EQ(p.size_scale, (std::vector<SizeScalePoint>{{0.3f, 2.0f}}));
       }},
      {"regular times spread over the points",
       {{"UseSizeScale", Value::of_bool(true)}, {"UseRegularSizeScale", Value::of_bool(true)},
        {"SizeScale", Value::of_array({testing::size_point_value(0.9f, 1.0f), Value::of_int(3),
                                       testing::size_point_value(0.1f, 3.0f)})}},
       [](const EmitterParams& p) {
         // Three points get the times 0/2, 1/2 and 2/2, and the written 0.9 and 0.1 are lost. The
         // Int in the middle is no point struct but still takes a place, with size 1.
         EXPECT_EQ(p.size_scale, (std::vector<SizeScalePoint>{{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 3.0f}}));
       }},
      {"size scale unused without UseSizeScale",
       {{"SizeScale", Value::of_array({testing::size_point_value(0.3f, 2.0f)})}},
       [](const EmitterParams& p) { EXPECT_TRUE(p.size_scale.empty()); }},
      {"a one-member colour point is white",
       {{"UseColorScale", Value::of_bool(true)},
        {"ColorScale", Value::of_array({Value::of_struct({Value::of_float(0.4f)})})}},
       [](const EmitterParams& p) {
         EXPECT_EQ(p.color_scale, (std::vector<ColorScalePoint>{{0.4f, {1.0f, 1.0f, 1.0f, 1.0f}}}));
       }},
      {"colours are read by member name (declared B, G, R, A)",
       {{"UseColorScale", Value::of_bool(true)},
        {"ColorScale", Value::of_array({testing::color_point_value(0.5f, testing::color_value(255, 51, 0, 102))})}},
       [](const EmitterParams& p) {
         // The assertion leaves just this lambda, which is enough to keep the index below from
         // reading an empty list.
         ASSERT_EQ(p.color_scale.size(), 1u);
         // The arguments of color_value are red, green, blue and alpha, although the struct stores
         // blue first. Reading by position would swap 255 and 0 here.
         EXPECT_EQ(p.color_scale[0].color, (std::array<float, 4>{1.0f, 51.0f / 255.0f, 0.0f, 102.0f / 255.0f}));
       }},
      {"a texture holding an Int", {{"Texture", Value::of_int(3)}},
       [](const EmitterParams& p) { EXPECT_FALSE(p.texture.has_value()); }},
      {"fades only when switched on",
       {{"FadeIn", Value::of_bool(true)}, {"FadeInEndTime", Value::of_float(0.2f)},
        {"FadeOutStartTime", Value::of_float(0.8f)}},
       [](const EmitterParams& p) {
         // FadeIn is on, so its time is kept. FadeOut was never set, so the start time of 0.8 is
         // ignored.
         EXPECT_EQ(p.fade_in_end_time, 0.2f);
         EXPECT_FALSE(p.fade_out_start_time.has_value());
       }},
      {"ranges are kept unordered, short structs filled with 0",
       {{"LifetimeRange", Value::of_struct({Value::of_float(3.0f)})},
        {"StartVelocityRange", Value::of_struct({testing::range_value(5.0f, -5.0f), Value::of_int(7)})},
        {"Acceleration", Value::of_struct({Value::of_int(2), Value::of_bool(true)})}},
       [](const EmitterParams& p) {
         // The missing second member reads 0, which gives 3 to 0. The ends are not swapped, so
         // users of a range must cope with a first value above the second.
         EXPECT_EQ(p.lifetime_range, (FloatRange{3.0f, 0.0f}));
         // An Int in the place of a range reads as 0 to 0, just like the third range, which is
         // absent.
         EXPECT_EQ(p.start_velocity_range, (RangeVector{{5.0f, -5.0f}, {}, {}}));
         // An Int converts to a float, but a Bool does not count as a number and gives 0 instead
         // of 1.
         EXPECT_EQ(p.acceleration, (core::Vec3{2.0f, 0.0f, 0.0f}));
       }},
      {"shape, coordinates and bones take the low byte",
       {{"StartLocationShape", Value::of_int(259)}, {"CoordinateSystem", Value::of_float(2.9f)},
        {"UseSkeletalLocationAs", Value::of_int(-254)}},
       [](const EmitterParams& p) {
         // 259 is 256 + 3, so its low byte is 3.
         EXPECT_EQ(p.start_location_shape, 3);
         EXPECT_EQ(p.coordinate_system, 2);
         // -254 + 256 is 2, so a negative number wraps round into the byte instead of being
         // clamped to 0.
         EXPECT_EQ(p.use_skeletal_location_as, 2);
       }},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new object for each case keeps properties from leaking into the next. The case without
    // UseSizeScale would otherwise find the flag still set by the one before it.
    const ObjId sub = testing::add_sub_emitter(w, "SpriteEmitter", "Sub");
    for (const auto& [name, value] : c.properties) w.set(sub, name, value);
    c.check(read(sub));
  }
}

TEST_F(EmitterParamsTest, BeamsAreToldByTheClassName) {
  // The class name matches when it contains "beam" in any mix of cases and at any place.
  // BeaEmitter lacks the m and is refused.
  const std::pair<const char*, bool> cases[] = {
      {"BeamEmitter", true}, {"SuperBEAMThing", true}, {"BeaEmitter", false}, {"SpriteEmitter", false}};
  for (const auto& [cls, beam] : cases) {
    EXPECT_EQ(read(testing::add_sub_emitter(w, cls, "Sub")).is_beam, beam) << cls;
  }
}

TEST_F(EmitterParamsTest, TheShortRadiusClassScalesThePolarRadius) {
  const ObjId sub = testing::add_sub_emitter(w, "SpriteEmitter", "Sub");
  w.set(sub, "StartLocationPolarRange", testing::range_vector_value(1, 2, 3, 4, 10, 20));
  const ObjId short_radius = w.add_actor("VezoreravEzud", "Short");
  const EmitterParams p = read_emitter_params(w.vm(), short_radius, sub);
  // Of the three ranges just the last is scaled: 10 to 20 becomes 6 to 12. The expected ends are
  // written as float products so that the exact comparison holds.
  EXPECT_EQ(p.start_location_polar_range, (RangeVector{{1, 2}, {3, 4}, {10.0f * 0.6f, 20.0f * 0.6f}}));
  // Reading the same sub-emitter for a plain Emitter still gives 10 to 20, so the factor comes
  // from the owner's class and the stored property is left unchanged.
  EXPECT_EQ(read(sub).start_location_polar_range.z, (FloatRange{10, 20}));
}

TEST(ColorToFloats, ByMemberNameOrInDeclaredOrder) {
  const Value bgra = testing::color_value(255, 0, 51);
  script::ColorLayout named;
  // Each entry is the member index of red, green, blue and alpha in turn, so red is found at
  // member 2 and blue at member 0.
  named.rgba = {2, 1, 0, 3};
  EXPECT_EQ(color_to_floats(bgra, named), (std::array<float, 4>{1.0f, 0.0f, 0.2f, 1.0f}));
  // In declared order; members the value lacks read 1.
  const Value two = Value::of_struct({Value::of_int(51), Value::of_float(255.9f)});
  // 51 / 255 is 0.2. The 255.9 gives exactly 1, not the 1.0035 that plain division would.
  EXPECT_EQ(color_to_floats(two), (std::array<float, 4>{0.2f, 1.0f, 1.0f, 1.0f}));
  // The same two members under the named layout: blue takes the 51, green the 255.9, and red and
  // alpha look for members 2 and 3, which are absent, and read 1.
  EXPECT_EQ(color_to_floats(two, named), (std::array<float, 4>{1.0f, 1.0f, 0.2f, 1.0f}));
  // A value that is no struct at all gives opaque white.
  EXPECT_EQ(color_to_floats(Value::of_int(4)), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST(ColorLayout, FoundByNameInTheDeclaration) {
  KitWorld w = testing::particle_kit();
  EXPECT_EQ(script::color_layout(w.vm().db, w.cls("Color")).rgba, (std::array<std::size_t, 4>{2, 1, 0, 3}));
  // A struct without those names keeps its declared order.
  EXPECT_EQ(script::color_layout(w.vm().db, w.cls("Vector")).rgba, (std::array<std::size_t, 4>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace qv7::world
