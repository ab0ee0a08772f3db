/*
 * Builds the Core and Engine script packages with native state functions added, either as open
 * libraries or as files in a game folder. Each builder takes the finished base library and appends
 * to it.
 */
#include "support/state_library.h"

namespace qv7::testing {

CoreLibrary state_core_library() {
  using T = PropertyType;
  CoreLibrary core = core_library();
  const std::vector<NativeDecl> object_natives = {
      {"GotoState", 0, 0, {param("NewState", T::Name), param("Label", T::Name)}, std::nullopt},
      {"IsInState", 0, 0, {param("TestState", T::Name)}, ret(T::Bool)},
      {"GetStateName", 0, 0, {}, ret(T::Name)},
      {"GetLastStateName", 0, 0, {}, ret(T::Name)},
      {"Enable", 0, 0, {param("Event", T::Name)}, std::nullopt},
      {"Disable", 0, 0, {param("Event", T::Name)}, std::nullopt},
  };
  // Members chain in the order they are added, so these natives follow whatever core_library()
  // already gave the class.
  for (const NativeDecl& decl : object_natives) add_native(core.writer, core.object, decl);
  return core;
}

EngineLibrary state_engine_library() {
  EngineLibrary engine = engine_library();
  add_native(engine.writer, engine.actor,
             {"Sleep", 0, 0, {param("Seconds", PropertyType::Float)}, std::nullopt});
  return engine;
}

void write_state_library(const GameFolderBuilder& game) {
  // Both libraries are made afresh here, so additions a caller made to its own copy do not reach
  // these files.
  game.package("System/Core.u", state_core_library().writer.build().bytes);
  game.package("System/Engine.u", state_engine_library().writer.build().bytes);
}

}  // namespace qv7::testing
