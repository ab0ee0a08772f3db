/*
 * Adds script that acts on the menu, the HUD and the pawn's weapon and, for the first two, leaves
 * a trace in the script log. The player controller opens its game menu through the viewport's GUI
 * controller when no menu is on the stack. The HUD makes one item at start-up, puts it in a state
 * and keeps it in an array, and the item answers questions about its count. The pawn gets a
 * function that attaches its weapon to a bone. The classes passed in must exist beforehand, and
 * Engine members are reached through imports.
 */
#include "support/demo_game_reports.h"

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {

using P = PropertyType;

void add_game_reports(ScriptPackageWriter& w, const GameReportsRefs& r) {
  const ObjRef pc = r.player_controller;
  const ObjRef game_menu = w.add_property(pc, {.name = "strGameMenu", .type = P::Str});
  w.add_property(pc, {.name = "strGameMenuSave", .type = P::Str});
  for (const char* flag : {"bInCutScene", "bIgnoreMoveInput", "bIgnoreLookInput"}) {
    w.add_property(pc, {.name = flag, .type = P::Bool});
  }
  // ShowMenu reads strGameMenu when it runs, so a different default or a later assignment changes
  // the menu without touching the script.
  w.add_defaults(pc, {str_tag(w, "strGameMenu", kGameMenuClass), str_tag(w, "strGameMenuSave", kGameMenuSaveClass)});
  // event ShowMenu() {
  //   Log(string(Self) $ " ShowMenu " $ strGameMenu);
  //   if (Player.GUIController.MenuStack.Length == 0)
  //     Player.GUIController.OpenMenu(strGameMenu, "", "");
  // }
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef player = member_import(w, engine_controller, "ObjectProperty", "Player");
  const ObjRef gui = member_import(w, w.import_class(kDemoEnginePackage, "Player"), "ObjectProperty", "GUIController");
  const ObjRef menu_stack =
      member_import(w, w.import_class(kDemoEnginePackage, "GUIController"), "ArrayProperty", "MenuStack");
  // Player.GUIController, shared by the test and the call below so that both address the same
  // object.
  const auto gui_controller = member_of(var(player), kObjectSize, gui);
  const ObjRef show_menu = w.add_function(pc, {.name = "ShowMenu"});
  write_body(w, show_menu, [&](BytecodeAssembler& a) {
    log_self_then(a, " ShowMenu ", [=](BytecodeAssembler& b) { b.instance(game_menu); });
    const auto open = a.label();
    // With a stack length of 0 the script goes on to OpenMenu; with 1 or more it jumps past the
    // call, so a second ShowMenu does not stack another menu.
    a.jump_if_not(open).native(kEqualEqualIntInt).params(
        {[=](BytecodeAssembler& b) {
           // The length token takes the array as its operand, so it comes before the whole path to
           // MenuStack.
           b.dyn_array_length();
           member_of(gui_controller, 0, menu_stack)(b);
         },
         [](BytecodeAssembler& b) { b.int_zero(); }});
    // The result size is 0 because OpenMenu's bool is dropped.
    call_on(w, a, gui_controller, 0, [=](BytecodeAssembler& b) {
      b.virtual_call("OpenMenu").params({var(game_menu), [](BytecodeAssembler& c) { c.string_const(""); },
                                         [](BytecodeAssembler& c) { c.string_const(""); }});
    });
    a.bind(open);
  });

  const ObjRef object = w.import_class(kDemoCorePackage, "Object");
  const ObjRef item_class = w.add_class({.name = "DemoHudItem", .super = object, .class_flags = kClassFlags});
  // PostBeginPlay sends the item to this state by the same constant, so the two must keep sharing
  // it.
  w.add_state(item_class, {.name = std::string(kHudItemState)});
  // What the play view's HUD phase asks of an item: to fade in, and its
  // count with where it would show.
  const ObjRef count = w.add_property(item_class, {.name = "nCount", .type = P::Int});
  w.add_property(item_class, {.name = "bDisplayCount", .type = P::Bool});
  for (const char* at : {"nCountMiddleX", "nCountMiddleY"}) w.add_property(item_class, {.name = at, .type = P::Int});
  w.set_defaults(item_class, {int_tag(w, "nCount", kHudItemCount), bool_tag(w, "bDisplayCount", true),
                              int_tag(w, "nCountMiddleX", kHudItemCountX), int_tag(w, "nCountMiddleY", kHudItemCountY)});
  // event DoFadeIn() { Log(string(Self) $ " DoFadeIn"); }
  const ObjRef fade_in = w.add_function(item_class, {.name = "DoFadeIn"});
  write_body(w, fade_in, [&](BytecodeAssembler& a) { log_self(a, kHudItemFadeInLine); });
  // function int GetCount() { return nCount; }
  const ObjRef get_count = w.add_function(item_class, {.name = "GetCount", .return_type = ret(P::Int)});
  {
    // Assembled by hand because write_body would put a plain return behind the one that carries
    // the value.
    BytecodeAssembler a = w.assembler();
    a.return_().instance(count);
    w.set_script(get_count, a.finish());
  }
  const ObjRef items = w.add_property(
      r.hud, {.name = "HudItems", .type = P::Array, .inner = {{.name = "HudItems", .type = P::Object, .ref = item_class}}});
  // function PostBeginPlay() { Item = new class'DemoHudItem';
  //   Item.GotoState('Shown'); HudItems[0] = Item; }
  const ObjRef begin = w.add_function(
      r.hud, {.name = "PostBeginPlay", .locals = {{.name = "Item", .type = P::Object, .ref = item_class}}});
  // PostBeginPlay has neither parameters nor a return value, so its local is the first thing after
  // it.
  const ObjRef item = begin + 1;
  write_body(w, begin, [&](BytecodeAssembler& a) {
    a.let().local(item).new_().nothing().nothing().nothing().object_const(item_class);
    // The item enters its state before the array holds it, so code that finds it in HudItems sees
    // it already there.
    call_on(w, a, [=](BytecodeAssembler& b) { b.local(item); }, 0, [](BytecodeAssembler& b) {
      b.virtual_call("GotoState").params({[](BytecodeAssembler& c) { c.name_const(kHudItemState); }});
    });
    // The index is written before the array. Assigning to element 0 of an empty dynamic array
    // grows it to one element.
    a.let().dyn_array_element().int_zero().instance(items).local(item);
  });
}

void add_game_wand(ScriptPackageWriter& w, ObjRef pawn) {
  const ObjRef weapon = member_import(w, w.import_class(kDemoEnginePackage, "Pawn"), "ObjectProperty", "Weapon");
  // function HoldWand() { AttachToBone(Weapon, 'LeftForearm'); }
  const ObjRef hold = w.add_function(pawn, {.name = "HoldWand"});
  write_body(w, hold, [&](BytecodeAssembler& a) {
    // Weapon is read when HoldWand runs, so it must have been set by then.
    a.virtual_call("AttachToBone").params({[=](BytecodeAssembler& b) { b.instance(weapon); },
                                           [](BytecodeAssembler& b) { b.name_const(kWandBone); }});
  });
}

}  // namespace qv7::testing::demo
