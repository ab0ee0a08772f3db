/*
 * Supplies what the scenario runs need in two ways: script declarations and bytecode written
 * through a ScriptPackageWriter, and localisation files returned as whole strings. MoveByInput
 * reads the controller's axes and Rotation and writes the pawn's Acceleration, carrying
 * bMovedByInput from one call to the next to tell whether there is something to take back. It
 * reaches the engine's variables by import, so their names and owning classes must match the
 * Engine package. The English and German functions hold the same sections and keys, so a key added
 * to one belongs in the other as well.
 */
#include "support/demo_game_scenarios.h"

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

// A Float is never true as it stands: the axis goes through an Int.
constexpr std::uint8_t kFloatToInt = cast_code(script::CastCode::FloatToInt);
// The cast to Int drops the fraction, so 0.9 becomes 0 and counts as false while 1.0 counts as
// true.
constexpr std::uint8_t kIntToBool = cast_code(script::CastCode::IntToBool);
constexpr std::uint8_t kRotatorToVector = cast_code(script::CastCode::RotatorToVector);

void add_move_by_input(ScriptPackageWriter& w, ObjRef player_controller) {
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "Controller");
  const ObjRef engine_player = w.import_class(kDemoEnginePackage, "PlayerController");
  // A member is imported from the class that declares it: Pawn from Controller, Acceleration and
  // Rotation from Actor, the two axes from PlayerController.
  const ObjRef pawn_of = member_import(w, engine_controller, "ObjectProperty", "Pawn");
  const ObjRef acceleration = member_import(w, engine_actor, "StructProperty", "Acceleration");
  const ObjRef rotation = member_import(w, engine_actor, "StructProperty", "Rotation");
  const ObjRef forward = member_import(w, engine_player, "FloatProperty", "aBaseY");
  const ObjRef strafe = member_import(w, engine_player, "FloatProperty", "aStrafe");
  const ObjRef vector = core_struct(w, "Vector");
  const ObjRef vector_x = member_import(w, vector, "FloatProperty", "X");
  const ObjRef vector_y = member_import(w, vector, "FloatProperty", "Y");
  const ObjRef moved = w.add_property(player_controller, {.name = "bMovedByInput", .type = P::Bool});
  const ObjRef move = w.add_function(player_controller, {.name = "MoveByInput"});

  const auto pawn_acceleration = member_of(var(pawn_of), kVectorSize, acceleration);
  const auto facing = [=](BytecodeAssembler& b) { b.primitive_cast(kRotatorToVector).instance(rotation); };
  const auto times = [](const BytecodeAssembler::Expr& v, const BytecodeAssembler::Expr& f) {
    return [=](BytecodeAssembler& b) { b.native(kMultiplyVectorFloat).params({v, f}); };
  };
  const auto plus = [](const BytecodeAssembler::Expr& u, const BytecodeAssembler::Expr& v) {
    return [=](BytecodeAssembler& b) { b.native(kAddVectorVector).params({u, v}); };
  };
  // Squaring removes the sign, so opposite axes cannot cancel out: 5 and -5 give 50, where their
  // plain sum would be 0 and read as no input.
  const auto squared = [](ObjRef axis) {
    return [=](BytecodeAssembler& b) { b.native(kMultiplyFloatFloat).params({var(axis), var(axis)}); };
  };
  const auto facing_member = [=](ObjRef member) {
    return [=](BytecodeAssembler& b) {
      b.struct_member(member);
      facing(b);
    };
  };
  const auto constant = [](float x, float y) { return [=](BytecodeAssembler& b) { b.vector_const(x, y, 0.0f); }; };
  BytecodeAssembler a = w.assembler();
  const auto done = a.label(), stopped = a.label();
  // Without a pawn there is nothing to reach Acceleration through, so the code leaves before
  // either branch.
  a.jump_if_not(done).primitive_cast(kObjectToBool).instance(pawn_of);
  // if (int(aBaseY * aBaseY + aStrafe * aStrafe) != 0): for either axis
  // alone the same as int(axis) != 0, so one statement still decides.
  a.jump_if_not(stopped).primitive_cast(kIntToBool).primitive_cast(kFloatToInt).native(kAddFloatFloat).params(
      {squared(forward), squared(strafe)});
  // Pawn.Acceleration = Vector(Rotation) * aBaseY
  //   + (vect(-1, 0, 0) * Vector(Rotation).Y + vect(0, 1, 0) * Vector(Rotation).X) * aStrafe;
  // the second term is the facing turned a quarter to the right.
  a.let();
  // The assignment's target is written first and its value must follow directly.
  pawn_acceleration(a);
  // With Vector(Rotation) = (0, 1, 0), aBaseY = 0 and aStrafe = 10 the sideways term is (-1, 0, 0)
  // * 1 + (0, 1, 0) * 0, so the pawn gets (-10, 0, 0).
  plus(times(facing, var(forward)),
       times(plus(times(constant(-1.0f, 0.0f), facing_member(vector_y)), times(constant(0.0f, 1.0f), facing_member(vector_x))),
             var(strafe)))(a);
  a.let_bool().instance(moved).bool_true();
  a.return_nothing();
  // The first idle call after movement zeroes the acceleration and drops the flag; later idle
  // calls find the flag down and go straight to done.
  a.bind(stopped).jump_if_not(done).instance(moved);
  a.let();
  pawn_acceleration(a);
  a.vector_const(0, 0, 0);
  a.let_bool().instance(moved).bool_false();
  a.bind(done).return_nothing();
  w.set_script(move, a.finish());
}

}  // namespace

void add_engine_scenarios(ScriptPackageWriter& w, const EngineScenarioRefs& refs) {
  w.add_function(refs.actor, {.name = "SetLocation",
                              .flags = func_flag::kNative,
                              .params = {param("NewLocation", P::Struct, refs.vector)},
                              .return_type = ret(P::Bool)});
}

void add_game_scenarios(ScriptPackageWriter& w, const GameScenarioRefs& refs) {
  const ObjRef volume = w.add_class(
      {.name = "MountVolume", .super = w.import_class(kDemoEnginePackage, "Volume"), .class_flags = kClassFlags});
  w.set_defaults(volume, {bool_tag(w, "bStatic", true), bool_tag(w, "bCollideActors", true)});
  add_move_by_input(w, refs.player_controller);
}

std::string qv_menu_int() {
  return "[QVPageFrontend]\r\n"
         "Title=qv7 demo\r\n"
         "NewGame=New game\r\n"
         "LoadGame=Load game\r\n"
         "Options=Options\r\n"
         "Quit=Quit\r\n"
         "\r\n"
         "[QVPageOptions]\r\n"
         "Title=Options\r\n"
         "SoundVolume=Sound volume\r\n"
         "MusicVolume=Music volume\r\n"
         "Back=Back\r\n";
}

// TipCount must equal the number of LineN entries, here 3 for Line1 to Line3.
std::string save_tips_int() {
  return "[SaveTips]\r\n"
         "TipCount=3\r\n"
         "Line1=Save before you climb a ledge.\r\n"
         "Line2=Each slot keeps one game: \"Save\" writes over it.\r\n"
         "Line3=A saved game brings the level back as it was.\r\n";
}

// Section names and keys stay in English, because they are what a text is looked up by. The
// umlauts stand in ordinary literals, so their bytes follow the compiler's character set.
std::string qv_menu_ger() {
  return "[QVPageFrontend]\r\n"
         "Title=qv7 Demo\r\n"
         "NewGame=Neues Spiel\r\n"
         "LoadGame=Spiel laden\r\n"
         "Options=Einstellungen\r\n"
         "Quit=Beenden\r\n"
         "\r\n"
         "[QVPageOptions]\r\n"
         "Title=Einstellungen\r\n"
         "SoundVolume=Lautstärke der Geräusche\r\n"
         "MusicVolume=Lautstärke der Musik\r\n"
         "Back=Zurück\r\n";
}

std::string save_tips_ger() {
  return "[SaveTips]\r\n"
         "TipCount=3\r\n"
         "Line1=Speichere, bevor du auf eine Kante kletterst.\r\n"
         "Line2=Jeder Platz hält genau ein Spiel – „Speichern“ überschreibt ihn.\r\n"
         "Line3=Ein gespeichertes Spiel bringt die Ebene zurück, wie sie war.\r\n";
}

}  // namespace qv7::testing::demo
