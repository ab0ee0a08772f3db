#pragma once
// A small standard library of script packages for runtime tests, written
// with ScriptPackageWriter:
//
// "Core": the root class Object with the intrinsic properties Outer, Name
// and Class, the structs Vector (X, Y, Z floats), Rotator (Pitch, Yaw, Roll
// ints), Color (B, G, R, A bytes), Plane (a Vector plus W) and Box (Min,
// Max, IsValid), and a few native function declarations (`kCoreNatives`).
//
// "Engine": Actor (a subclass of Core's Object) with Owner, Tag, Location,
// Rotation, DrawScale (default 1.0), bHidden and Physics, the native
// Destroy and the event Tick.
//
// The writers are returned unbuilt so a test can add its own classes or
// natives before building:
//
//   CoreLibrary core = core_library();
//   core.writer.add_property(core.object, {.name = "Extra", .type = PropertyType::Int});
//   TempGameFolder game;
//   game->package("System/Core.u", core.writer.build().bytes);
//   game->package("System/Engine.u", engine_library().writer.build().bytes);

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/game_folder.h"
#include "support/script_package.h"

namespace qv7::testing {

// The natives declared in Core's Object.
std::vector<NativeDecl> core_natives();

// More of Core's natives, for tests and benchmarks that run script code:
// integer, float, vector and text operators with native indices of their own.
// Struct parameters refer to `vector`, Core's Vector struct.
std::vector<NativeDecl> interpreter_natives(ObjRef vector);

struct CoreLibrary {
  ScriptPackageWriter writer;
  ObjRef object = 0;
  ObjRef vector = 0;
  ObjRef rotator = 0;
  ObjRef color = 0;
  ObjRef plane = 0;
  ObjRef box = 0;
};
CoreLibrary core_library();

// Imports, in another package's writer, of Core's Object class and of its
// structs (for struct properties declared outside Core).
ObjRef import_core_object(ScriptPackageWriter& writer);
ObjRef import_core_struct(ScriptPackageWriter& writer, std::string_view struct_name);

struct EngineLibrary {
  ScriptPackageWriter writer;
  ObjRef actor = 0;
};
EngineLibrary engine_library();

// Writes System/Core.u and System/Engine.u into the game folder.
void write_standard_library(const GameFolderBuilder& game);

}  // namespace qv7::testing
