/*
 * Runs typed command lines through exec_command and checks both the script events and the log
 * lines they leave. A command is looked up on the controller, its pawn and its HUD, and the log
 * names the object that ran it or says that none has such a function. Two commands do more than
 * call their function: one logs the possession state and the other clears flags on cut scenes.
 */
#include "world/input/exec_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/value_debug.h"
#include "world/input/input_kit.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

struct ExecWorld {
  // The world has to stay the first member, because the actors below are created in it while the
  // struct is being initialised.
  testing::KitWorld w = InputKit().kit.build();
  ObjId pc = w.add_actor("PlayerController", "PC0");
  ObjId pawn = w.add_actor("Pawn", "Pawn0");
  ObjId hud = w.add_actor("HUD", "HUD0");

  ExecWorld(bool with_pawn, bool with_hud) {
    // The pawn and the HUD exist in each case and only the controller's links to them vary, so a
    // target is reached through those links or not at all.
    if (with_pawn) w.set(pc, "Pawn", Value::of_object(pawn));
    if (with_hud) w.set(pc, "myHUD", Value::of_object(hud));
    w.set(pawn, "bIsMainPlayer", Value::of_bool(true));
  }
  Lines run(std::string_view line) {
    // Clearing the log first means the returned lines belong to this command alone.
    w.vm().script_log.clear();
    exec_command(w.vm(), pc, line);
    return w.vm().script_log;
  }
};

TEST(ExecCommand, TargetsAndLogLines) {
  const std::string no_such = ": no such function on the controller, its pawn or the HUD";
  // A blank line does nothing at all. The log repeats the line as typed, double space included,
  // while the arguments are split into separate strings. EndCreaturePossess adds a second line in
  // any letter case, with None for whatever is not linked.
  const struct {
    const char* line;
    bool pawn;
    bool hud;
    Lines events;
    Lines log;
  } cases[] = {
      {" \t ", true, true, {}, {}},
      {"Both", true, true, {"PC0.Both()"}, {"exec: Both on PC0 -> Empty"}},
      {"HudOnly", true, true, {"HUD0.HudOnly()"}, {"exec: HudOnly on HUD0 -> Empty"}},
      {"HudOnly", true, false, {}, {"exec: HudOnly" + no_such}},
      {"NeverNamedByAnything x", true, true, {}, {"exec: NeverNamedByAnything x" + no_such}},
      {"Status one  two", false, false, {"PC0.Status(Str(\"one\"), Str(\"two\"))"},
       {"exec: Status one  two on PC0 -> Empty"}},
      {"EndCreaturePossess", true, false, {"PC0.EndCreaturePossess()"},
       {"exec: EndCreaturePossess on PC0 -> Empty",
        "exec: EndCreaturePossess: controller ZRPawn None, Pawn Some(\"Pawn0\"), bIsMainPlayer Some(true)"}},
      {"endcreaturepossess", false, false, {"PC0.EndCreaturePossess()"},
       {"exec: endcreaturepossess on PC0 -> Empty",
        "exec: EndCreaturePossess: controller ZRPawn None, Pawn None, bIsMainPlayer None"}},
  };
  for (const auto& c : cases) {
    ExecWorld e(c.pawn, c.hud);
    EXPECT_EQ(e.run(c.line), c.log) << c.line;
    EXPECT_EQ(e.w.event_lines(), c.events) << c.line;
  }
}

TEST(ExecCommand, BypassCutSceneClearsOnlySetFlagsOfCutScenes) {
  ExecWorld e(false, false);
  // A set bool and a byte of 1 both end as Bool(false), so the byte changes type. Floats and
  // strings are left alone, as is a plain Actor with the flag set.
  const struct {
    const char* cls;
    Value before;
    const char* after;
  } actors[] = {
      {"LongCutScene", Value::of_bool(true), "Bool(false)"},
      {"ZRCutScene", Value::of_byte(1), "Bool(false)"},
      {"ZRCutScene", Value::of_bool(false), "Bool(false)"},
      {"ZRCutScene", Value::of_float(1.0f), "Float(1.0)"},
      {"ZRCutScene", Value::of_str("yes"), "Str(\"yes\")"},
      {"Actor", Value::of_bool(true), "Bool(true)"},
  };
  std::vector<ObjId> ids;
  for (const auto& a : actors) {
    ids.push_back(e.w.add_actor(a.cls, "Scene" + std::to_string(ids.size())));
    e.w.set(ids.back(), "bNoBypass", a.before);
  }
  EXPECT_EQ(e.run("BYPASSCUTSCENE now"), (Lines{"exec: BYPASSCUTSCENE now on PC0 -> Empty"}));
  // The script function still runs with its argument; clearing the flags comes in addition to the
  // call.
  EXPECT_EQ(e.w.event_lines(), (Lines{"PC0.BypassCutScene(Str(\"now\"))"}));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(script::debug_text(e.w.get(ids[i], "bNoBypass")), actors[i].after) << i;
  }
}

}  // namespace
}  // namespace qv7::world
