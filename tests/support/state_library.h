#pragma once
// The standard library of script_library.h with the declarations of the
// runtime's state natives added: Object.GotoState(NewState, Label),
// IsInState(TestState), GetStateName(), GetLastStateName(), Enable(Event),
// Disable(Event) and Actor.Sleep(Seconds). All are called by name (native
// index 0), so script code reaches them with virtual calls:
//
//   a.virtual_call("GotoState").params({[&](auto& s) { s.name_const("Idle"); },
//                                       [&](auto& s) { s.name_const(w.none()); }});
//   a.virtual_call("Sleep").params({[](auto& s) { s.float_const(1.0f); }});

#include "support/game_folder.h"
#include "support/script_library.h"

namespace qv7::testing {

// The two libraries, unbuilt, so a caller can add to them first.
CoreLibrary state_core_library();
EngineLibrary state_engine_library();

// Writes System/Core.u and System/Engine.u with the state natives declared.
void write_state_library(const GameFolderBuilder& game);

}  // namespace qv7::testing
