#pragma once
// The demo game's particles (demo_game_particles.cpp): Engine's Emitter and
// ParticleEmitter classes with their natives, the game's DemoDustPuff (an
// Emitter whose default sub-emitter is a template of the game's package),
// and the map's wall torch: a flame and a smoke sub-emitter on the +x wall.

#include <array>
#include <string_view>

#include "support/demo_game_nav.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

// The particle textures of the texture package: a flame in 4 x 2 cells
// (animated over a flame's life) and a soft smoke puff.
inline constexpr std::string_view kFlameTexture = "TorchFlame";
inline constexpr std::string_view kSmokeTexture = "SmokePuff";
inline constexpr std::int32_t kFlameCellsAcross = 4;
inline constexpr std::int32_t kFlameCellsDown = 2;

// The torch on the +x wall, between the crates and the lift, high above
// the floor and clear of every route and trace line the other tests use.
inline constexpr std::array<float, 3> kTorchLocation = {496.0f, 180.0f, 150.0f};
inline constexpr std::int32_t kFlameLimit = 24;
inline constexpr std::int32_t kSmokeLimit = 12;
// The dust puff's few particles.
inline constexpr std::int32_t kDustPuffLimit = 5;

struct EngineParticleRefs {
  ObjRef object = 0, vector = 0, color = 0, actor = 0, texture = 0;
};
void add_engine_particles(ScriptPackageWriter& w, const EngineParticleRefs& r);

// DemoDustPuff and its template sub-emitter, DustPuffTemplate; answers the
// class.
ObjRef add_game_particles(ScriptPackageWriter& w);

// Spawn(actor_class, , , Location - vect(0, 0, depth)): a statement of an
// actor's code that spawns the class at its feet.
void spawn_at_feet(ScriptPackageWriter& w, BytecodeAssembler& a, ObjRef actor_class, float depth);

// The torch: the Emitter actor "Emitter0" and its sub-emitters inside the
// level.
void add_map_particles(ScriptPackageWriter& w, const MapAddFn& actor, const MapAddFn& object);

}  // namespace qv7::testing::demo
