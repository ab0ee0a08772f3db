#pragma once
// The demo game's share of loading a level, logging a player in and
// ticking (demo_game_play.cpp): added to the Core, Engine and DemoGame
// packages by their builders, and the package ZRGame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/script_package.h"

namespace qv7::testing::demo {

// Script-writing shorthands the demo's packages share.
// A function that only returns, for events a game class may answer.
ObjRef empty_event(ScriptPackageWriter& w, ObjRef owner, std::string name, std::vector<PropertySpec> params = {},
                   std::optional<PropertySpec> return_type = std::nullopt);
// Gives `function` the statements `body` writes, closed with a plain return.
void write_body(ScriptPackageWriter& w, ObjRef function, const BytecodeAssembler::Expr& body);
// Log(text) as one statement.
void log_line(BytecodeAssembler& a, std::string_view text);
// Log(prefix $ <expr>) as one statement.
void log_joined(BytecodeAssembler& a, std::string_view prefix, const BytecodeAssembler::Expr& value);
// Log(string(Self) $ suffix) as one statement.
void log_self(BytecodeAssembler& a, std::string_view suffix);
// Log(string(Self) $ middle $ <value>), `value` a text expression.
void log_self_then(BytecodeAssembler& a, std::string_view middle, const BytecodeAssembler::Expr& value);
// Log(string(Self) $ middle $ string(other)), `other` a parameter or local.
void log_self_and(BytecodeAssembler& a, std::string_view middle, ObjRef other);
// Object.Member(...) as one context token, whose skip is the member call's
// own loaded size.
void call_on(ScriptPackageWriter& w, BytecodeAssembler& a, const BytecodeAssembler::Expr& object,
             std::uint8_t result_size, const BytecodeAssembler::Expr& call);
// The loaded size of a variable token (its opcode and the property's
// index), and of an object and a Float value, for context expressions.
inline constexpr std::uint16_t kVariableSize = 5;
inline constexpr std::uint8_t kObjectSize = 4;
inline constexpr std::uint8_t kFloatSize = 4;
// A property of Self, and a parameter or local, as expressions.
BytecodeAssembler::Expr var(ObjRef property);
BytecodeAssembler::Expr local_var(ObjRef property);
// object.member as a context token, `size` the member's loaded size.
BytecodeAssembler::Expr member_of(const BytecodeAssembler::Expr& object, std::uint8_t size, ObjRef member);
// A native function of `owner`, declared as the script declares it.
ObjRef declare_native(ScriptPackageWriter& w, ObjRef owner, std::string_view name, std::vector<PropertySpec> params,
                      std::optional<PropertySpec> return_type = std::nullopt);
// A member (`kind` "IntProperty", "Function", ...) declared in another
// package's class, for tokens of this package that name it.
ObjRef member_import(ScriptPackageWriter& w, ObjRef owner_import, std::string_view kind, std::string_view name);

// GotoState and the text comparison on Core's Object.
void add_core_play(ScriptPackageWriter& w, ObjRef object);

struct EnginePlayRefs {
  ObjRef object = 0, vector = 0, rotator = 0;
  ObjRef actor = 0, location = 0, rotation = 0;
  ObjRef level_info = 0, game = 0, player_start = 0;
  ObjRef controller = 0, pawn = 0;
  ObjRef interaction = 0, console = 0, gui = 0;
};
struct EnginePlay {
  ObjRef player_controller = 0;
  ObjRef calc_view = 0;   // PlayerController.PlayerCalcView (demo_game_view.cpp writes its body)
  ObjRef world_info = 0;  // LevelInfo.WorldInfo
};
EnginePlay add_engine_play(ScriptPackageWriter& w, const EnginePlayRefs& refs);

struct GamePlayRefs {
  ObjRef object = 0, vector = 0;
  ObjRef game = 0;               // DemoGameInfo
  ObjRef player_controller = 0;  // DemoPlayerController
  ObjRef pawn = 0;               // DemoPawn
  ObjRef gui = 0;                // DemoGUIController
};
void add_game_play(ScriptPackageWriter& w, const GamePlayRefs& refs);

}  // namespace qv7::testing::demo
