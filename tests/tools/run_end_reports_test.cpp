// The end-of-run reports: floating pawns, the particle systems, and the
// audio report with its debug forms.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "report_world.h"
#include "run/end_reports.h"
#include "support/world_kit/sound_kit.h"
#include "tool_harness.h"
#include "world/lib/audio_state.h"
#include "world/collision/collision_world.h"
#include "world/lib/world.h"
#include "world/particles/emitter_instance.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;
using world::AudioEvent;
using world::SoundRef;

// The kit's sound package holds the first two sounds at entries 0 and 1; the third names a package
// that is not loaded, for the paths where neither a name nor a length can be found.
const SoundRef kBeep{std::string(testing::kKitSoundPackage), 0};
const SoundRef kDrum{std::string(testing::kKitSoundPackage), 1};
const SoundRef kLost{"Missing", 3};

// Sets the fields the event lines print and leaves the rest at their defaults, which the debug
// form of a Play shows as None, zeros and false.
AudioEvent play_event(const SoundRef& sound, std::string who) {
  AudioEvent::Play play;
  play.sound = sound;
  play.slot = 2;
  play.volume = 0.5f;
  play.pitch = 1;
  play.radius = 1600;
  play.who = std::move(who);
  return {play};
}

TEST(AudioReport, NoEventsIsOneLine) {
  ReportWorld r;
  std::ostringstream out;
  report_audio_events(r.vm(), out);
  EXPECT_EQ(out.str(), "audio: 0 events\n");
}

// Whole floats keep one decimal, so 2 prints as 2.0, optional values print as Some(...) or None,
// and quotes inside a song name are escaped.
TEST(AudioReport, DebugFormsOfTheOtherCommands) {
  const struct {
    AudioEvent event;
    std::string text;
  } cases[] = {
      {{AudioEvent::Stop{kBeep, script::ObjId{7}}}, "Stop { sound: (\"KitSounds\", 0), emitter: Some(ObjId(7)) }"},
      {{AudioEvent::Stop{kLost, std::nullopt}}, "Stop { sound: (\"Missing\", 3), emitter: None }"},
      {{AudioEvent::Music{"Theme \"A\"", 3, 0, true, false}},
       "Music { song: \"Theme \\\"A\\\"\", handle: 3, fade_in: 0.0, looping: true, stab: false }"},
      {{AudioEvent::StopMusic{3, 2}}, "StopMusic { handle: 3, fade_out: 2.0 }"},
      {{AudioEvent::StopAllMusic{0.25f}}, "StopAllMusic { fade_out: 0.25 }"},
      {play_event(kDrum, "Lift0"),
       "Play { sound: (\"KitSounds\", 1), emitter: None, location: Vec3(0.0, 0.0, 0.0), slot: 2, volume: 0.5, "
       "pitch: 1.0, radius: 1600.0, no_override: false, attenuate: false, no_3d: false, who: \"Lift0\" }"},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_event_debug(c.event), c.text);
}

// 50 events, 16 play keys: the key rows stop at 15 (equal counts in byte
// order), the event lines at 40, and the queue is empty afterwards.
TEST(AudioReport, CountsRowsAndEventLines) {
  ReportWorld r;
  // A reference to the live queue, which the report drains; its emptiness is checked through the
  // world afterwards.
  std::vector<AudioEvent>& queue = r.world().audio.events;
  queue.push_back(play_event(kBeep, "Zed"));
  queue.push_back(play_event(kLost, "Amy"));
  queue.push_back({AudioEvent::StopMusic{3, 2}});
  // Brings both keys to three plays each, a tie that the row order has to settle by text.
  for (int i = 0; i < 2; ++i) {
    queue.push_back(play_event(kLost, "Amy"));
    queue.push_back(play_event(kBeep, "Zed"));
  }
  // Fourteen more keys make 16, and the queue now holds 21 events; the loop below fills it up to
  // 50.
  for (int i = 0; i < 14; ++i) queue.push_back(play_event(kDrum, fmt::format("W{:02}", i)));
  while (queue.size() < 50) queue.push_back({AudioEvent::StopAllMusic{0}});
  std::ostringstream out;
  report_audio_events(r.vm(), out);
  EXPECT_TRUE(r.world().audio.events.empty());

  const std::vector<std::string> lines = testing::text_lines(out.str());
  // The heading, then 15 rows and 40 event lines.
  ASSERT_EQ(lines.size(), 1u + 15u + 40u);
  EXPECT_EQ(lines[0], "audio: 50 events");
  EXPECT_EQ(lines[1], "      3 x KitSounds.Beep by Zed");
  EXPECT_EQ(lines[2], "      3 x Missing#3 by Amy");
  EXPECT_EQ(lines[3], "      1 x KitSounds.Drum by W00");
  // Two rows with count 3 and thirteen with count 1 fill the limit, so W13 is cut.
  EXPECT_EQ(lines[15], "      1 x KitSounds.Drum by W12");
  EXPECT_EQ(lines[16], "  play KitSounds.Beep vol 0.5 pitch 1 radius 1600 slot 2 (Some(0.5) s)");
  // A sound that cannot be found prints an empty name and no length, while the row above falls
  // back to package and number.
  EXPECT_EQ(lines[17], "  play  vol 0.5 pitch 1 radius 1600 slot 2 (None s)");
  EXPECT_EQ(lines[18], "  StopMusic { handle: 3, fade_out: 2.0 }");
  EXPECT_EQ(lines[24], "  play KitSounds.Drum vol 0.5 pitch 1 radius 1600 slot 2 (Some(0.26122448) s)");  // whole Bink frames
  EXPECT_EQ(lines.back(), "  StopAllMusic { fade_out: 0.0 }");
}

// Falls back to package and number in two cases: the package is missing, or it is there but has no
// entry 99.
TEST(AudioReport, ObjectRefText) {
  ReportWorld r;
  EXPECT_EQ(object_ref_text(r.vm(), kDrum), "KitSounds.Drum");
  EXPECT_EQ(object_ref_text(r.vm(), kLost), "Missing#3");
  EXPECT_EQ(object_ref_text(r.vm(), SoundRef{std::string(testing::kKitSoundPackage), 99}), "KitSounds#99");
}

// A floor at z = 0 over x from -200 to 200; nothing beyond.
void add_floor(ReportWorld& r) {
  world::CollisionWorld& collision = r.world().collision;
  // Two triangles sharing the diagonal from (-200, -200) to (200, 200), with their corners in the
  // same turning order so that both face the same way.
  world::add_collision_triangle(collision, {-200, -200, 0}, {200, -200, 0}, {200, 200, 0}, world::kHitLevel, {});
  world::add_collision_triangle(collision, {-200, -200, 0}, {200, 200, 0}, {-200, 200, 0}, world::kHitLevel, {});
}

// A visible pawn with a mesh drawn 40 units below its location.
ObjId floor_pawn(ReportWorld& r, std::string_view name, core::Vec3 at) {
  const ObjId pawn = r.w().add_actor("Pawn", name);
  r.set_vector(pawn, "Location", at);
  r.set_vector(pawn, "PrePivot", {0, 0, -40});
  r.w().set(pawn, "Mesh", Value::of_object(r.w().add_object("Picture", "Mesh0")));
  r.w().set(pawn, "CollisionRadius", Value::of_float(20));
  // An int beside the float radius, so the check must read both kinds of number.
  r.w().set(pawn, "CollisionHeight", Value::of_int(40));
  return pawn;
}

// Standing at 41 counts as on the floor, and High, ten units further up, is reported with a gap of
// 10.0. Hidden and Bare stand at the same spot as Hole, so nothing but their one changed property
// keeps them out.
TEST(FloatCheck, OnlyPawnsDrawnAboveTheFloorOrOverAHole) {
  ReportWorld r;
  add_floor(r);
  floor_pawn(r, "Standing", {0, 0, 41});
  const ObjId high = floor_pawn(r, "High", {50, 0, 51});
  // More than a byte holds: the report prints the low byte, 258 - 256 = 2.
  r.w().set(high, "Physics", Value::of_int(258));
  r.w().set(high, "AnimSequence", Value::of_name(r.vm().db.intern_name("Jump")));
  floor_pawn(r, "Hole", {1000, 0, 41});
  const ObjId hidden = floor_pawn(r, "Hidden", {1000, 0, 41});
  r.w().set(hidden, "bHidden", Value::of_bool(true));
  const ObjId bare = floor_pawn(r, "Bare", {1000, 0, 41});
  r.w().set(bare, "Mesh", Value::none_object());
  r.w().add_actor("Thing", "NotAPawn");
  EXPECT_EQ(floating_pawn_lines(r.vm()),
            (std::vector<std::string>{
                "floating: High at [50, 0, 51] gap 10.0 physics 2 anim Jump (collision radius 20 height 40)",
                "floating: Hole at [1000, 0, 41] gap no floor physics 0 anim None (collision radius 20 height 40)"}));
}

// The number alive is simply the size of the particle list. Actor index and slot form the key, so
// one actor can own several instances.
void add_instance(ReportWorld& r, ObjId actor, std::uint64_t slot, std::size_t alive) {
  world::EmitterInstance instance;
  instance.particles.resize(alive);
  r.world().emitters.emplace(world::EmitterKey{actor.index, slot}, std::move(instance));
}

std::string particles_text(ReportWorld& r) {
  std::ostringstream out;
  report_particles(r.vm(), out);
  return out.str();
}

// The total counts all emitters whatever the filter says. The filter ignores case and matches part
// of the name with its slot, so "TORCH0#1" finds Torch0#10.
TEST(ParticleReport, CountsAndListsByNameWithAFilter) {
  ReportWorld r;
  {
    // An empty filter asks for the full list, yet with no emitters the total stands alone.
    ReportSwitches switches({{"QV7_PARTICLE_LIST", ""}});
    EXPECT_EQ(particles_text(r), "particles alive: 0\n");
  }
  const ObjId torch = r.w().add_actor("Emitter", "Torch0");
  r.set_vector(torch, "Location", {1, 2.5f, -3});
  const ObjId smoke = r.w().add_actor("Emitter", "smoke0");
  // Added out of report order on purpose of the sort: rows go by text, which puts Torch0#10 before
  // Torch0#2 and capital T before small s. An instance with nothing alive is still listed.
  add_instance(r, smoke, 0, 1);
  add_instance(r, torch, 2, 4);
  add_instance(r, torch, 10, 0);
  const struct {
    const char* filter;  // nullptr: unset
    std::string text;
  } cases[] = {
      {nullptr, "particles alive: 5\n"},
      {"", "particles alive: 5\n  emitter Torch0#10 at [1, 2.5, -3] alive 0\n"
           "  emitter Torch0#2 at [1, 2.5, -3] alive 4\n  emitter smoke0#0 at [0, 0, 0] alive 1\n"},
      {"TORCH0#1", "particles alive: 5\n  emitter Torch0#10 at [1, 2.5, -3] alive 0\n"},
      {"fire", "particles alive: 5\n"},
  };
  for (const auto& c : cases) {
    ReportSwitches switches;
    // Stays empty for the unset case, because an empty filter text means something else: it lists
    // everything.
    std::optional<testing::ScopedEnv> filter;
    if (c.filter) filter.emplace("QV7_PARTICLE_LIST", c.filter);
    EXPECT_EQ(particles_text(r), c.text) << (c.filter ? c.filter : "unset");
  }
}

}  // namespace
}  // namespace qv7::run
