// Input in the demo game. W and S move through aliases of the forward
// axis, A and D strafe, the mouse turns and looks at Speed=6.0, the left
// button is the fire button and calls Fire (through an alias that names
// itself, so it expands eight levels deep), CapsLock toggles bRun and F1
// calls DemoStatus. DemoPlayerController copies the axes it sees during
// PlayerTick into Seen* properties and counts its Fire and DemoStatus
// calls, so tests and the runner can read what the input pass did; the
// mouse axes turn its Rotation (yaw from MouseX, pitch from MouseY, the
// pitch held short of straight up or down), so the view follows the mouse.

#include "support/demo_game_input.h"

#include <string_view>
#include <utility>
#include <vector>

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"
#include "world/input/input_processing.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

constexpr std::uint8_t kTurnFloatToInt = cast_code(script::CastCode::FloatToInt);
// Rotator units per unit of a mouse axis and second of the tick.
constexpr float kTurnRate = 32.0f;
// Short of a quarter turn (16384), where the view's up would be undefined.
constexpr std::int32_t kMaxLookPitch = 16000;

// The controller's axes and what DemoPlayerController keeps of each.
struct SeenAxis {
  std::string_view axis;
  std::string_view seen;
};
constexpr SeenAxis kSeenAxes[] = {
    {"aBaseY", "SeenBaseY"},
    {"aStrafe", "SeenStrafe"},
    {"aMouseX", "SeenMouseX"},
    {"aMouseY", "SeenMouseY"},
};

// Counter = Counter + 1.
void count_call(ScriptPackageWriter& w, ObjRef owner, std::string name, ObjRef counter) {
  const ObjRef fn = w.add_function(owner, {.name = std::move(name)});
  BytecodeAssembler a = w.assembler();
  a.let().instance(counter).native(kAddIntInt).params(
      {[=](BytecodeAssembler& b) { b.instance(counter); }, [](BytecodeAssembler& b) { b.int_one(); }});
  a.return_nothing();
  w.set_script(fn, a.finish());
}

// TurnByInput(DeltaTime): Rotation.Yaw += int(aMouseX * (DeltaTime * 32));
// Rotation.Pitch likewise from aMouseY, then clamped to +-kMaxLookPitch.
void add_turn_by_input(ScriptPackageWriter& w, ObjRef player_controller) {
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef rotator = core_struct(w, "Rotator");
  const ObjRef rotation = member_import(w, engine_actor, "StructProperty", "Rotation");
  const ObjRef pitch = member_import(w, rotator, "IntProperty", "Pitch");
  const ObjRef yaw = member_import(w, rotator, "IntProperty", "Yaw");
  const ObjRef mouse_x = member_import(w, engine_controller, "FloatProperty", "aMouseX");
  const ObjRef mouse_y = member_import(w, engine_controller, "FloatProperty", "aMouseY");
  const ObjRef turn = w.add_function(player_controller, {.name = "TurnByInput", .params = {param("DeltaTime", P::Float)}});
  const ObjRef delta_time = turn + 1;

  BytecodeAssembler a = w.assembler();
  const auto member = [=](ObjRef field) { return [=](BytecodeAssembler& b) { b.struct_member(field).instance(rotation); }; };
  const auto turn_by = [&](ObjRef field, ObjRef axis) {
    a.let();
    member(field)(a);
    a.native(kAddIntInt).params(
        {member(field), [=](BytecodeAssembler& b) {
           b.primitive_cast(kTurnFloatToInt).native(kMultiplyFloatFloat).params(
               {[=](BytecodeAssembler& c) { c.instance(axis); },
                [=](BytecodeAssembler& c) {
                  c.native(kMultiplyFloatFloat).params({[=](BytecodeAssembler& d) { d.local(delta_time); },
                                                       [](BytecodeAssembler& d) { d.float_const(kTurnRate); }});
                }});
         }});
  };
  turn_by(yaw, mouse_x);
  turn_by(pitch, mouse_y);
  const auto clamp_to = [&](const BytecodeAssembler::Expr& low, const BytecodeAssembler::Expr& high,
                            std::int32_t limit) {
    const auto inside = a.label();
    a.jump_if_not(inside).native(kLessIntInt).params({low, high});
    a.let();
    member(pitch)(a);
    a.int_const(limit);
    a.bind(inside);
  };
  clamp_to(member(pitch), [](BytecodeAssembler& b) { b.int_const(-kMaxLookPitch); }, -kMaxLookPitch);
  clamp_to([](BytecodeAssembler& b) { b.int_const(kMaxLookPitch); }, member(pitch), kMaxLookPitch);
  a.return_nothing();
  w.set_script(turn, a.finish());
}

}  // namespace

std::string default_ini_input() {
  return "[Engine.Input]\r\n"
         "Aliases[0]=(Command=\"Axis aBaseY Speed=300\",Alias=MoveForward)\r\n"
         "Aliases[1]=(Command=\"Axis aBaseY Speed=-300\",Alias=MoveBackward)\r\n"
         "Aliases[2]=(Command=\"Axis aStrafe Speed=-300\",Alias=StrafeLeft)\r\n"
         "Aliases[3]=(Command=\"Axis aStrafe Speed=300\",Alias=StrafeRight)\r\n"
         "Aliases[4]=(Command=\"Button bFire | Fire\",Alias=Fire)\r\n"
         "Aliases[5]=(Command=\"Toggle bRun\",Alias=ToggleRun)\r\n"
         "W=MoveForward\r\n"
         "S=MoveBackward\r\n"
         "A=StrafeLeft\r\n"
         "D=StrafeRight\r\n"
         "MouseX=Axis aMouseX Speed=6.0\r\n"
         "MouseY=Axis aMouseY Speed=6.0\r\n"
         "LeftMouse=Fire\r\n"
         "CapsLock=ToggleRun\r\n"
         "F1=DemoStatus\r\n"
         "Space=Jump\r\n"
         "Tab=ShowScores\r\n";
}

std::string user_ini_input_lines() {
  return "Space=Axis aUp Speed=300\r\n"
         "Tab=\r\n";
}

void add_engine_input(ScriptPackageWriter& w, const EngineInputRefs& r) {
  for (const std::string_view axis : world::kInputAxisNames) {
    w.add_property(r.player_controller, {.name = std::string(axis), .type = P::Float});
  }
  w.add_property(r.player_controller, {.name = "bFire", .type = P::Byte});
  w.add_property(r.player_controller, {.name = "bRun", .type = P::Byte});
  w.add_property(r.player_controller, {.name = "myHUD", .type = P::Object, .ref = r.actor});

  const ObjRef input = w.add_class({.name = "PlayerInput", .super = r.object, .class_flags = kClassFlags});
  w.add_property(input, {.name = "MouseSensitivity", .type = P::Float});
  w.add_property(input, {.name = "bInvertMouse", .type = P::Bool});
  w.set_defaults(input, {float_tag(w, "MouseSensitivity", kDemoMouseSensitivity)});
}

void add_game_input(ScriptPackageWriter& w, const GameInputRefs& r) {
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef input_class = w.import_class(kDemoEnginePackage, "PlayerInput");

  // InitInputSystem: PlayerInput = new class'PlayerInput'.
  const ObjRef player_input = member_import(w, engine_controller, "ObjectProperty", "PlayerInput");
  const ObjRef init_input = w.add_function(r.player_controller, {.name = "InitInputSystem"});
  {
    BytecodeAssembler a = w.assembler();
    a.let().instance(player_input).new_().nothing().nothing().nothing().object_const(input_class);
    a.return_nothing();
    w.set_script(init_input, a.finish());
  }

  // NoteInput: what PlayerTick saw of the axes and the fire button.
  std::vector<std::pair<ObjRef, ObjRef>> copies;  // (kept in, read from)
  for (const SeenAxis& s : kSeenAxes) {
    copies.emplace_back(w.add_property(r.player_controller, {.name = std::string(s.seen), .type = P::Float}),
                        member_import(w, engine_controller, "FloatProperty", s.axis));
  }
  copies.emplace_back(w.add_property(r.player_controller, {.name = "SeenFire", .type = P::Byte}),
                      member_import(w, engine_controller, "ByteProperty", "bFire"));
  const ObjRef note_input = w.add_function(r.player_controller, {.name = "NoteInput"});
  {
    BytecodeAssembler a = w.assembler();
    for (const auto& [kept, read] : copies) a.let().instance(kept).instance(read);
    a.return_nothing();
    w.set_script(note_input, a.finish());
  }

  add_turn_by_input(w, r.player_controller);

  // The exec commands the bindings name.
  count_call(w, r.player_controller, "Fire",
             w.add_property(r.player_controller, {.name = "FireCalls", .type = P::Int}));
  count_call(w, r.player_controller, "DemoStatus",
             w.add_property(r.player_controller, {.name = "StatusCalls", .type = P::Int}));
}

}  // namespace qv7::testing::demo
