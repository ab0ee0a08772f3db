#pragma once
// A player controller with the input properties, a PlayerInput object
// class, a pawn and a HUD with functions an exec command may name, and
// cut-scene actors, over the world kit. Functions are recorded events.

#include <string>
#include <string_view>

#include "core/ini.h"
#include "support/world_kit/world_kit.h"
#include "world/input/input_bindings.h"
#include "world/input/input_processing.h"
#include "world/lib/world.h"

namespace qv7::world {

struct InputKit {
  using T = testing::PropertyType;
  testing::WorldKit kit;

  InputKit() {
    const testing::ObjRef input = kit.add_class({.name = "PlayerInput", .super = kit.object});
    kit.add_property(input, {.name = "MouseSensitivity", .type = T::Float});
    kit.add_property(input, {.name = "bInvertMouse", .type = T::Bool});
    const testing::ObjRef pawn = kit.add_class({.name = "Pawn"});
    kit.add_property(pawn, {.name = "bIsMainPlayer", .type = T::Bool});
    const testing::ObjRef hud = kit.add_class({.name = "HUD"});
    const testing::ObjRef pc = kit.add_class({.name = "PlayerController"});
    for (const std::string_view axis : kInputAxisNames) {
      kit.add_property(pc, {.name = std::string(axis), .type = T::Float});
    }
    kit.add_property(pc, {.name = "aExtra", .type = T::Float});
    for (const char* byte : {"bFire", "bRun", "Counter", "bMouse"}) {
      kit.add_property(pc, {.name = byte, .type = T::Byte});
    }
    kit.add_property(pc, {.name = "bFlag", .type = T::Bool});
    kit.add_property(pc, {.name = "PlayerInput", .type = T::Object, .ref = input});
    kit.add_property(pc, {.name = "Pawn", .type = T::Object, .ref = pawn});
    kit.add_property(pc, {.name = "ZRPawn", .type = T::Object, .ref = pawn});
    kit.add_property(pc, {.name = "myHUD", .type = T::Object, .ref = hud});
    const auto text = [](const char* name) { return testing::param(name, T::Str); };
    kit.add_event(pc, "Status", {text("A"), text("B")});
    kit.add_event(pc, "Both");
    kit.add_event(pc, "Rebind");
    kit.add_event(pc, "EndCreaturePossess");
    kit.add_event(pc, "BypassCutScene");
    kit.add_event(pawn, "Both");
    kit.add_event(hud, "HudOnly");
    // Every actor has the flag, so that one of another class shows it is
    // left alone.
    kit.add_property(kit.actor, {.name = "bNoBypass", .type = T::Bool});
    const testing::ObjRef cut_scene = kit.add_class({.name = "ZRCutScene"});
    kit.add_class({.name = "LongCutScene", .super = cut_scene});
  }
};

// The input state of "Engine.Input" lines of the defaults layer.
inline InputState input_bindings_of(std::string_view lines) {
  core::GameConfig config;
  config.defaults = core::parse_ini("[Engine.Input]\n" + std::string(lines));
  return parse_input_bindings(config);
}

}  // namespace qv7::world
