/*
 * Runs process_input on a world built from InputKit and checks what the passes leave in the player
 * controller's properties, the script log and the input state. A test typically gives its bindings
 * as ini text, presses keys or sets mouse movement, runs passes and reads properties back as debug
 * text. Presses, releases and mouse movement are used up by a pass, while held keys carry on to
 * the next. The mouse settings are read without a pass.
 */
#include "world/input/input_processing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/game_config.h"
#include "script/value_debug.h"
#include "support/temp_dir.h"
#include "world/input/input_kit.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

constexpr float kInputTick = 1.0f / 60.0f;

// A player controller whose input state holds these bindings.
struct InputPassWorld {
  testing::KitWorld w = InputKit().kit.build();
  ObjId pc = w.add_actor("PlayerController", "PC0");

  explicit InputPassWorld(std::string_view bindings) {
    w.world().input = input_bindings_of(bindings);
    w.world().player_controller = pc;
  }
  InputState& input() { return w.world().input; }
  void run(float seconds = kInputTick) { process_input(w.vm(), pc, seconds); }
  // The text carries the type tag, so comparing with "Byte(0)" also checks the stored type.
  std::string shown(std::string_view property) { return script::debug_text(w.get(pc, property)); }
  // The exec lines of the script log, taken out of it.
  Lines take_exec_lines() {
    Lines lines;
    for (std::string& line : w.vm().script_log) {
      if (line.starts_with("exec:")) lines.push_back(std::move(line));
    }
    // Clearing drops the other log lines too, so the next call sees only what was logged after
    // this one.
    w.vm().script_log.clear();
    return lines;
  }
};

// aExtra is bound but is not in kInputAxisNames, so it keeps 9; Counter is bound by Count and not
// by Button, so it keeps 3.
TEST(InputPass, WithoutInputZeroesTheAxesAndReleasesTheButtons) {
  InputPassWorld p("LeftMouse=Button bFire\nE=Count Counter\nR=Axis aExtra\n");
  for (const std::string_view axis : kInputAxisNames) p.w.set(p.pc, axis, Value::of_float(5.0f));
  p.w.set(p.pc, "aExtra", Value::of_float(9.0f));
  p.w.set(p.pc, "bFire", Value::of_byte(7));
  p.w.set(p.pc, "Counter", Value::of_byte(3));
  p.run();
  for (const std::string_view axis : kInputAxisNames) EXPECT_EQ(p.shown(axis), "Float(0.0)") << axis;
  EXPECT_EQ(p.shown("aExtra"), "Float(9.0)");
  EXPECT_EQ(p.shown("bFire"), "Byte(0)");
  EXPECT_EQ(p.shown("Counter"), "Byte(3)");
}

// A held key gives Speed times 20, the same at both steps tried, or SpeedBase times 40: 300 makes
// 6000 or 12000. Speed=abc is passed over for the later Speed=7, giving 140. Mouse movement gives
// 12 per unit at 1/60 s, so 2 units at Speed 6 make 144; at 0.001 s it gives 48, not the 200 of
// plain inverse scaling. MouseY changes the sign.
TEST(InputPass, AxisSteps) {
  const struct {
    const char* bindings;
    const char* hold;  // a key held, or none
    MouseDelta mouse;
    float seconds;
    const char* axis;
    float expected;
  } cases[] = {
      {"W=Axis aBaseY Speed=300", "W", {}, kInputTick, "aBaseY", 6000.0f},
      {"W=Axis aBaseY SpeedBase=300", "W", {}, kInputTick, "aBaseY", 12000.0f},
      {"W=Axis aBaseY Speed=300", "W", {}, 0.001f, "aBaseY", 6000.0f},
      {"W=Axis aUp Speed=1 SpeedBase=2", "W", {}, kInputTick, "aUp", 80.0f},
      {"W=Axis aStrafe", "W", {}, kInputTick, "aStrafe", 20.0f},
      {"W=Axis aBaseX Invert=-1", "W", {}, kInputTick, "aBaseX", -20.0f},
      {"W=Axis aBaseX Speed=+5", "W", {}, kInputTick, "aBaseX", 100.0f},
      {"W=Axis aBaseX Speed=abc Speed=7", "W", {}, kInputTick, "aBaseX", 140.0f},
      {"W=Axis aBaseX SPEED=2", "W", {}, kInputTick, "aBaseX", 40.0f},
      {"W=Axis aExtra Speed=2\nS=Axis aExtra", "W", {}, kInputTick, "aExtra", 40.0f},
      {"MouseX=Axis aMouseX Speed=6.0", nullptr, {2.0f, 0.0f}, kInputTick, "aMouseX", 144.0f},
      {"MouseX=Axis aMouseX Speed=1", nullptr, {1.0f, 0.0f}, 0.001f, "aMouseX", 48.0f},
      {"MouseY=Axis aMouseY", nullptr, {0.0f, 2.0f}, kInputTick, "aMouseY", -24.0f},
      {"MouseX=Axis aMouseX", "MouseX", {}, kInputTick, "aMouseX", 12.0f},
  };
  for (const auto& c : cases) {
    InputPassWorld p(c.bindings);
    // A mouse key can be held too: MouseX with no movement gives 12, as one unit of movement
    // would.
    if (c.hold) press_key(p.input(), c.hold);
    p.input().mouse_delta = c.mouse;
    p.run(c.seconds);
    const Value value = p.w.get(p.pc, c.axis);
    ASSERT_TRUE(value.is(script::ValueTag::Float)) << c.bindings;
    EXPECT_FLOAT_EQ(value.as_float(), c.expected) << c.bindings;
  }
}

TEST(InputPass, PressesActOncePerPress) {
  InputPassWorld p("LeftMouse=Button bFire | Status go now\nA=Count Counter\nB=Count Counter\nMouseX=Count bMouse\n");
  // Pressed and released between two passes: one pass of button, one exec.
  press_key(p.input(), "LeftMouse");
  release_key(p.input(), "LeftMouse");
  p.run();
  EXPECT_EQ(p.shown("bFire"), "Byte(1)");
  EXPECT_EQ(p.take_exec_lines(), (Lines{"exec: Status go now on PC0 -> Empty"}));
  // The release came before the previous pass, yet the button stayed set through that pass; this
  // one clears it.
  p.run();
  EXPECT_EQ(p.shown("bFire"), "Byte(0)");
  EXPECT_TRUE(p.input().pressed.empty() && p.input().released.empty());

  // Held: the button every pass, the exec only in the first.
  press_key(p.input(), "LeftMouse");
  p.run();
  p.run();
  EXPECT_EQ(p.shown("bFire"), "Byte(1)");
  EXPECT_EQ(p.take_exec_lines(), (Lines{"exec: Status go now on PC0 -> Empty"}));
  EXPECT_EQ(p.w.event_lines(), (Lines{"PC0.Status(Str(\"go\"), Str(\"now\"))",
                                      "PC0.Status(Str(\"go\"), Str(\"now\"))"}));

  // Two held keys count once a pass; the byte wraps.
  p.w.set(p.pc, "Counter", Value::of_byte(255));
  press_key(p.input(), "A");
  press_key(p.input(), "B");
  p.run();
  EXPECT_EQ(p.shown("Counter"), "Byte(0)");
  p.run();
  EXPECT_EQ(p.shown("Counter"), "Byte(1)");

  // A mouse count needs movement.
  EXPECT_EQ(p.shown("bMouse"), "Byte(0)");
  p.input().mouse_delta = {0.5f, 0.0f};
  p.run();
  EXPECT_EQ(p.shown("bMouse"), "Byte(1)");
  EXPECT_EQ(p.input().mouse_delta.x, 0.0f);
}

// The old value is taken as a byte and its 128 bit flipped: 129 gives 1, true counts as 1 and
// gives 129, and -1 becomes 255 and gives 127. bMissing names no property, and the empty list of
// exec lines shows that it is not run as an exec command instead.
TEST(InputPass, TogglesFlipTheTopBitOncePerPress) {
  const struct {
    Value before;
    const char* after;
  } cases[] = {
      {Value::of_byte(0), "Byte(128)"},
      {Value::of_byte(128), "Byte(0)"},
      {Value::of_byte(129), "Byte(1)"},
      {Value::of_bool(true), "Byte(129)"},
      {Value::of_int(-1), "Byte(127)"},
  };
  for (const auto& c : cases) {
    InputPassWorld p("T=Toggle bRun | Toggle bMissing\n");
    p.w.set(p.pc, "bRun", c.before);
    press_key(p.input(), "T");
    p.run();
    EXPECT_EQ(p.shown("bRun"), c.after) << c.after;
    p.run();  // still held: no second toggle
    EXPECT_EQ(p.shown("bRun"), c.after) << c.after;
    EXPECT_EQ(p.take_exec_lines(), Lines{});
  }
}

// The factor is the sensitivity divided by 3, so 1.5 gives 0.5 and 6 gives 2; with nothing set, or
// an unreadable setting, it is 1. The PlayerInput object's value comes before the setting, and a
// Bool sensitivity there gives 0. For the inversion a Byte of 2 counts as true but a Float of 1
// does not.
TEST(InputPass, MouseSettings) {
  const struct {
    const char* what;
    std::optional<Value> sensitivity;  // a PlayerInput object with these values
    Value invert;
    const char* settings;  // the qv7.classdefaults lines otherwise
    float factor;
    bool inverted;
  } cases[] = {
      {"nothing set", std::nullopt, Value(), "", 1.0f, false},
      {"settings", std::nullopt, Value(), "PlayerInput.MouseSensitivity=1.5\nPlayerInput.bInvertMouse= Yes \n",
       0.5f, true},
      {"unparsed setting", std::nullopt, Value(), "PlayerInput.MouseSensitivity=fast\n", 1.0f, false},
      {"object", Value::of_float(6.0f), Value::of_bool(true), "PlayerInput.MouseSensitivity=1.5\n", 2.0f, true},
      {"object Int and Byte", Value::of_int(9), Value::of_byte(2), "", 3.0f, true},
      {"object Bool sensitivity", Value::of_bool(true), Value::of_float(1.0f), "", 0.0f, false},
  };
  for (const auto& c : cases) {
    InputPassWorld p("");
    p.w.world().config.user = core::parse_ini(std::string("[qv7.classdefaults]\n") + c.settings);
    if (c.sensitivity) {
      const ObjId input = p.w.add_object("PlayerInput", "PlayerInput0");
      p.w.set(input, "MouseSensitivity", *c.sensitivity);
      p.w.set(input, "bInvertMouse", c.invert);
      p.w.set(p.pc, "PlayerInput", Value::of_object(input));
    }
    const MouseSettings settings = mouse_settings(p.w.vm(), p.pc);
    EXPECT_FLOAT_EQ(settings.factor, c.factor) << c.what;
    EXPECT_EQ(settings.inverted, c.inverted) << c.what;
  }
}

TEST(InputPass, ABindingMadeByAnExecCommandIsLostFromTheLevel) {
  // Declared first so that it outlives the world whose configuration points at it.
  testing::TempDir dir;
  InputPassWorld p("F=Rebind\n");
  p.w.world().config.system_dir = dir.path();
  // Has no value until the handler runs, so the comparison with "" also proves that it ran.
  std::optional<std::string> during;
  p.w.on("PlayerController.Rebind", {.run = [&](script::Vm& vm, auto, auto) -> script::NativeResult {
           EXPECT_TRUE(execute_console_command(vm, "set input F3 Jump").ok());
           during = execute_console_command(vm, "keybinding F").value();
           return Value();
         }});
  press_key(p.input(), "F");
  p.run();
  // While the command runs, the world's state answers no binding for F. After the pass F is bound
  // as before and F3 is not, with Jump left only in the configuration.
  EXPECT_EQ(during, "");
  EXPECT_EQ(binding_for_key(p.input(), "F"), "Rebind");
  EXPECT_EQ(binding_for_key(p.input(), "F3"), "");
  EXPECT_EQ(core::config_get(p.w.world().config, "Engine.Input", "F3"), "Jump");
}

}  // namespace
}  // namespace qv7::world
