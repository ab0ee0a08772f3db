#pragma once
// The pieces the demo game is made of, shared between its source files: one
// builder per package and per text file, and the facts that more than one
// package must agree on (object names, the room's measures, where the props
// stand), so the map's lighting and the meshes it places line up.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/static_mesh.h"
#include "script/casts.h"
#include "support/byte_writer.h"
#include "support/native_writer.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

ByteVec core_package();
ByteVec engine_package();
ByteVec game_package();
ByteVec texture_package();
ByteVec mesh_package();
ByteVec sound_package();
ByteVec map_package();
ByteVec hall_package();
ByteVec dragon_package();

// A square texture export with its drawing properties (format, sizes) and
// its mips, top mip first; RGBA8 texels are stored blue, green, red, alpha.
inline constexpr std::uint8_t kFormatRgba8 = 5;
// An import of a struct declared in Core's Object, such as Vector or Color.
ObjRef core_struct(ScriptPackageWriter& w, std::string_view name);

ObjRef add_texture(ScriptPackageWriter& w, ObjRef texture_class, std::string_view name,
                   std::uint8_t format, std::uint32_t size, std::vector<MipBytes> mips,
                   ObjRef palette = 0);
MipBytes mip(ByteVec pixels, std::uint32_t size);

std::string default_ini();
std::string user_ini();
std::string core_int();
std::string game_int();

// Native indices of the root class's operators and of the latent Sleep.
inline constexpr std::uint16_t kConcatStrStr = 112;
inline constexpr std::uint16_t kEqualEqualObjectObject = 114;
inline constexpr std::uint16_t kMultiplyIntInt = 144;
inline constexpr std::uint16_t kAddIntInt = 146;
inline constexpr std::uint16_t kSubtractIntInt = 147;
inline constexpr std::uint16_t kLessIntInt = 150;
inline constexpr std::uint16_t kEqualEqualIntInt = 154;
inline constexpr std::uint16_t kMultiplyFloatFloat = 171;
inline constexpr std::uint16_t kDivideFloatFloat = 172;
inline constexpr std::uint16_t kAddFloatFloat = 174;
inline constexpr std::uint16_t kSubtractFloatFloat = 175;
inline constexpr std::uint16_t kLessFloatFloat = 176;
inline constexpr std::uint16_t kMultiplyVectorFloat = 212;
inline constexpr std::uint16_t kAddVectorVector = 215;
inline constexpr std::uint16_t kSubtractVectorVector = 216;
inline constexpr std::uint16_t kDotVectorVector = 219;
inline constexpr std::uint16_t kLog = 231;
inline constexpr std::uint16_t kSleep = 256;
// A primitive cast's one-byte code, for the assembler.
constexpr std::uint8_t cast_code(script::CastCode code) { return static_cast<std::uint8_t>(code); }
// The primitive cast of an object to its name text.
inline constexpr std::uint8_t kObjectToStr = cast_code(script::CastCode::ObjectToStr);
// The primitive casts of a Byte, an Int and a Float to their texts.
inline constexpr std::uint8_t kByteToStr = cast_code(script::CastCode::ByteToStr);
inline constexpr std::uint8_t kIntToStr = cast_code(script::CastCode::IntToStr);
inline constexpr std::uint8_t kFloatToStr = cast_code(script::CastCode::FloatToStr);
// The primitive cast of a text to the Float it spells (0 for none).
inline constexpr std::uint8_t kStrToFloat = cast_code(script::CastCode::StrToFloat);
// The primitive cast of a Bool to "True" or "False".
inline constexpr std::uint8_t kBoolToStr = cast_code(script::CastCode::BoolToStr);
// The primitive cast of an object to whether it is set.
inline constexpr std::uint8_t kObjectToBool = cast_code(script::CastCode::ObjectToBool);
// The loaded size of a vector value a context reads (the variable and
// object sizes are beside the play helpers).
inline constexpr std::uint8_t kVectorSize = 12;

inline constexpr std::uint16_t kEqualEqualStrStr = 122;

// The class flags of every script class of the demo.
inline constexpr std::uint32_t kClassFlags = 0x00070004;

// Material objects of the texture package that other packages name.
inline constexpr std::string_view kFloorMaterial = "FloorTiles";   // a DXT1 texture
inline constexpr std::string_view kWallMaterial = "StoneShader";   // shader over a P8 texture
inline constexpr std::string_view kCeilingMaterial = "Plaster";    // an RGBA8 texture
inline constexpr std::string_view kSkyMaterial = "SkyPanner";      // panner over an RGBA8 sky
inline constexpr std::string_view kCrateMaterial = "CrateWood";    // a DXT5 texture
inline constexpr std::string_view kMetalMaterial = "MetalFinal";   // final blend over a shader

// Static meshes of the mesh package; each stands on z = 0 around its origin.
inline constexpr std::string_view kPillarMesh = "Pillar";
inline constexpr std::string_view kCrateMesh = "Crate";
inline constexpr std::string_view kPlinthMesh = "Plinth";
inline constexpr std::string_view kLiftMesh = "LiftPlatform";
inline constexpr std::string_view kWalkStepMesh = "WalkStep";
inline constexpr std::string_view kWalkRampMesh = "WalkRamp";
inline constexpr std::string_view kWalkPlatformMesh = "WalkPlatform";

// The meshes, as the mesh package stores them and as the map lights them.
assets::StaticMeshData pillar_mesh();
assets::StaticMeshData crate_mesh();
assets::StaticMeshData plinth_mesh();
assets::StaticMeshData lift_mesh();
assets::StaticMeshData walk_step_mesh();
assets::StaticMeshData walk_ramp_mesh();
assets::StaticMeshData walk_platform_mesh();

// The room: a closed box from -kRoomHalf to kRoomHalf in x and y and from 0
// to kRoomHeight in z. The sky zone is a small closed box far above it.
inline constexpr float kRoomHalf = 512.0f;
inline constexpr float kRoomHeight = 384.0f;
inline constexpr std::array<float, 3> kSkyCentre = {0.0f, 0.0f, 4096.0f};
inline constexpr float kSkyHalf = 256.0f;

// The game's StartLocation (Default.ini), where its player's pawn appears,
// and where both maps put their player start.
inline constexpr std::array<float, 3> kStartLocation = {-440.0f, -340.0f, 90.0f};

// The hall, the second map: a closed box from -kRoomHalf to kRoomHalf in x,
// -kHallHalfY to kHallHalfY in y and 0 to kHallHeight in z, around the
// same start location, without a sky.
inline constexpr float kHallHalfY = 448.0f;
inline constexpr float kHallHeight = 320.0f;

// Collision the map adds: an invisible low fence (a blocking volume whose
// box brush spans kFenceLo..kFenceHi around kFenceLocation) and a lift
// platform (a mover carrying the lift mesh) in the far +x/+y corner. Both
// keep clear of the lines y = 0 and y = -340 that the end-to-end traces use.
inline constexpr std::array<float, 3> kFenceLocation = {-250.0f, -156.0f, 0.0f};
inline constexpr std::array<float, 3> kFenceLo = {-100.0f, -4.0f, 0.0f};
inline constexpr std::array<float, 3> kFenceHi = {100.0f, 4.0f, 32.0f};
inline constexpr std::array<float, 3> kLiftLocation = {420.0f, 420.0f, 0.0f};

// The lift (a DemoLift, Tag "Lift") glides between two keys, on the floor
// and kLiftRise above it, where its top (8 above its origin) is level with
// the walking course's platform (40 high), in 1 / kLiftRate seconds, eased
// at both ends, and rests kLiftRest seconds at each key. Movers keep
// kMoverKeyCount keys.
inline constexpr float kLiftRise = 32.0f;
inline constexpr float kLiftRate = 0.5f;
inline constexpr float kLiftRest = 1.0f;
inline constexpr std::uint8_t kLiftPhysics = 8;
inline constexpr std::uint16_t kMoverKeyCount = 8;
// A DemoRider pawn stands on the lift's top (8 above its origin), based on
// it through its AttachTag, and rides it.
inline constexpr float kRiderRadius = 20.0f;
inline constexpr float kRiderHeight = 30.0f;
inline constexpr std::array<float, 3> kRiderLocation = {420.0f, 420.0f, 8.0f + kRiderHeight};
// A DemoSpinner prop turns kSpinnerYawRate units of yaw a second (65536 a
// turn), above the floor between the lift and the far corner's light.
inline constexpr std::uint8_t kSpinnerPhysics = 5;
inline constexpr std::int32_t kSpinnerYawRate = 16384;
inline constexpr std::array<float, 3> kSpinnerLocation = {260.0f, 420.0f, 120.0f};
// How long the player's pawn stays in its "Mounting" state after it takes
// a climb.
inline constexpr float kMountingSeconds = 1.1f;

// Actors that take no part in collision: the smart start beside the player
// start, and the counter (with its spark above it) in the far -x/+y corner,
// clear of the lines the end-to-end traces use.
inline constexpr std::array<float, 3> kSmartStartLocation = {-400.0f, -300.0f, 90.0f};
inline constexpr std::array<float, 3> kCounterLocation = {-300.0f, 300.0f, 40.0f};
// The beacon, which takes no part in collision either, hangs high on the -x
// wall above the counter.
inline constexpr std::array<float, 3> kBeaconLocation = {-480.0f, 300.0f, 300.0f};

// The touch pad (a DemoTrigger, radius 40 and half height 20) stands on the
// floor a few steps in front of the player start, clear of y = -340; the
// corner physics volume fills the +x/-y corner of the room from floor to
// ceiling (the box in world coordinates; its actor stands on the floor at
// the box's middle).
inline constexpr std::array<float, 3> kPadLocation = {-330.0f, -250.0f, 20.0f};
inline constexpr std::array<float, 3> kCornerVolumeLocation = {384.0f, -384.0f, 0.0f};
inline constexpr std::array<float, 3> kCornerVolumeLo = {256.0f, -512.0f, 0.0f};
inline constexpr std::array<float, 3> kCornerVolumeHi = {512.0f, -256.0f, kRoomHeight};
// In that corner, clear of y = -340: the probe (a DemoProbe, which takes no
// part in collision) a little above the floor, tracing down to it, and the
// warden (a DemoWarden watching the corner volume) high up near the wall.
inline constexpr std::array<float, 3> kProbeLocation = {440.0f, -440.0f, 40.0f};
inline constexpr std::array<float, 3> kWardenLocation = {480.0f, -480.0f, 300.0f};

}  // namespace qv7::testing::demo
