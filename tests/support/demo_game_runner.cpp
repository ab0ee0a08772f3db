// What the runner's scripted actions meet in the demo game: the figure the
// player's pawn wears, beans the player is given and counts, the movement states a debugging switch puts
// the player's controller in, a line when the player's pawn starts to fall,
// and a line when the lift is triggered.

#include "support/demo_game_runner.h"

#include <cstdint>
#include <string_view>

#include "support/demo_game.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_view.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

constexpr std::string_view kBeanItem = "Jellybean";

}  // namespace

void add_engine_runner(ScriptPackageWriter& w, ObjRef actor) {
  w.add_property(actor, {.name = "DrawType", .type = P::Byte});
}

void add_game_runner(ScriptPackageWriter& w, const GameRunnerRefs& r) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef pawn_of = member_import(w, w.import_class(kDemoEnginePackage, "Controller"), "ObjectProperty", "Pawn");

  // The player's pawn is drawn as the animated figure.
  const ObjRef figure = w.import_object(kDemoAnimPackage, kDemoEnginePackage, "SkeletalMesh", kFigureMesh);
  w.add_defaults(r.pawn, {object_tag(w, "Mesh", figure), byte_tag(w, "DrawType", kDrawTypeMesh)});

  // The pawn's beans.
  // The beans travel with the pawn.
  const ObjRef beans = w.add_property(r.pawn, {.name = "Jellybeans", .type = P::Int, .flags = prop_flag::kTravel});
  const ObjRef count_of = w.add_function(
      r.pawn, {.name = "GetInventoryCount", .params = {param("ItemName", P::Name)}, .return_type = ret(P::Int)});
  write_body(w, count_of, [=](BytecodeAssembler& a) {
    const auto other = a.label(), end = a.label();
    a.switch_(4).local(count_of + 1);
    a.case_(other).name_const(kBeanItem);
    a.return_().instance(beans);
    a.bind(other).default_case();
    a.return_().int_zero();
    a.bind(end);
  });
  write_body(w, w.add_function(r.pawn, {.name = "Falling"}), [](BytecodeAssembler& a) { log_self(a, " falls"); });

  // DemoPawn(Pawn).Jellybeans += Count.
  const ObjRef give = w.add_function(r.player_controller, {.name = "GiveBeans", .params = {param("Count", P::Int)}});
  const auto pawn_beans =
      member_of([=](BytecodeAssembler& b) { b.dynamic_cast_(r.pawn).instance(pawn_of); }, 4, beans);
  write_body(w, give, [=](BytecodeAssembler& a) {
    a.let();
    pawn_beans(a);
    a.native(kAddIntInt).params({pawn_beans, [=](BytecodeAssembler& b) { b.local(give + 1); }});
  });
  w.add_state(r.player_controller, {.name = "PlayerWalking", .auto_state = true});
  w.add_state(r.player_controller, {.name = "PlayerFlying"});

  const ObjRef trigger = w.add_function(
      r.lift, {.name = "Trigger", .params = {param("Other", P::Object, actor), param("EventInstigator", P::Object, actor)}});
  write_body(w, trigger, [=](BytecodeAssembler& a) { log_self_and(a, " triggered by ", trigger + 2); });
}

}  // namespace qv7::testing::demo
