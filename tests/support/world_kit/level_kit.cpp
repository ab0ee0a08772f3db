/*
 * Grows the actor kit into one that a level can be loaded from, and adds helpers for the steps
 * around the load. The order is fixed: level_kit_parts declares the classes, the caller adds map
 * files and builds the KitWorld, and only then can kit_map and answer_login_with_pawn work on that
 * world. level_config and generated_level_map need no kit and can be called at any time.
 */
#include "support/world_kit/level_kit.h"

#include <fmt/core.h>

#include "core/fatal.h"
#include "package/set.h"
#include "support/demo_game_tags.h"
#include "support/store_package.h"
#include "support/world_kit/memory_game.h"

namespace qv7::testing {

using T = PropertyType;

LevelKit level_kit_parts() {
  LevelKit level{.parts = actor_kit_parts()};
  // A reference into `level`, so everything added below ends up in the value returned.
  WorldKit& kit = level.parts.kit;
  const ObjRef actor = kit.actor;
  kit.add_property(actor, kit_field("Label", T::Str));
  kit.add_property(actor, kit_field("LifeSpan", T::Float));
  for (const char* event : {"FilterForCurrentGameState", "RestorePersistentData", "PostPersistentDataRestored",
                            "TravelPreAccept", "TravelPostAccept"}) {
    kit.add_event(actor, event);
  }

  const ObjRef level_info = kit.class_ref("LevelInfo");
  kit.add_property(level_info, kit_field("WorldInfo", T::Object, kit.object));
  kit.add_property(level_info, kit_field("bStartup", T::Bool));

  level.game_info = kit.class_ref("GameInfo");
  kit.add_property(level.game_info, kit_field("PersistentStore", T::Object, actor));
  kit.add_event(level.game_info, "InitGame", {param("Options", T::Str), param("Error", T::Str)});
  kit.add_event(level.game_info, "Login",
                {param("Portal", T::Str), param("Options", T::Str), param("Error", T::Str)},
                ret(T::Object, kit.object));
  kit.add_event(level.game_info, "PostLogin", {param("NewPlayer", T::Object, actor)});
  kit.add_event(level.game_info, "AcceptInventory", {param("PlayerPawn", T::Object, actor)});

  kit.add_class({.name = "KitWorldInfo", .super = kit.object});
  const ObjRef viewport = kit.add_class({.name = "Viewport", .super = kit.object});
  const ObjRef master = kit.add_class({.name = "InteractionMaster", .super = kit.object});
  // These links are typed as plain Object, so they can be declared before Console and
  // GUIController exist as classes.
  for (const char* name : {"Actor", "InteractionMaster", "Console", "GUIController"}) {
    kit.add_property(viewport, kit_field(name, T::Object, kit.object));
  }
  kit.add_property(master, kit_field("Console", T::Object, kit.object));
  kit.add_event(master, "AddInteraction",
                {param("InteractionName", T::Str), param("AttachTo", T::Object, kit.object)},
                ret(T::Object, kit.object));

  kit.add_class({.name = "Console", .super = kit.object});
  const ObjRef gui = kit.add_class({.name = "GUIController", .super = kit.object});
  kit.add_event(gui, "InitializeController");
  kit.add_event(gui, "OpenMenu", {param("NewMenu", T::Str), param("Param1", T::Str), param("Param2", T::Str)},
                ret(T::Bool));

  level.player_controller = kit.class_ref("PlayerController");
  // The player's links go on Controller itself, not on the PlayerController class fetched just
  // above.
  const ObjRef controller = level.parts.controller;
  kit.add_property(controller, kit_field("Player", T::Object, kit.object));
  kit.add_property(controller, kit_field("PlayerInput", T::Object, kit.object));
  kit.add_property(controller, kit_field("Camera", T::Object, actor));
  kit.add_property(controller, kit_field("PlayerReplicationInfo", T::Object, actor));
  kit.add_event(controller, "InitInputSystem");

  const ObjRef start = kit.add_class({.name = "SmartStart"});
  kit.add_property(start, kit_field("PreviousLevelName", T::Str));
  kit.add_property(level.parts.pawn, kit_field("PreviousLevelName", T::Str));
  level.inventory = kit.add_class({.name = "Inventory"});
  kit.add_property(level.inventory, kit_field("Charge", T::Int));
  kit.add_property(level.inventory, kit_field("Partner", T::Object, actor));
  kit.add_file("System/ZRGame.u", persistent_store_package("Engine", kDemoFileVersion));
  return level;
}

// Lines are copied in order and unchecked. An empty list still gives a file with its one section
// heading.
core::GameConfig level_config(const std::vector<std::string>& lines) {
  std::string text = "[Engine.Engine]\n";
  for (const std::string& line : lines) text += line + "\n";
  return memory_game_config({{"System/Default.ini", ByteVec(text.begin(), text.end())}});
}

package::SharedPackage kit_map(KitWorld& w, std::string_view name) {
  package::PResult<package::SharedPackage> loaded = package::package_set_load(w.packages(), name);
  // Stops here because a KitWorld without the map is a mistake in the test's setup, and the result
  // holds no package to return.
  if (!loaded.ok()) core::fatal(fmt::format("kit map {}: {}", name, loaded.error().text()));
  return *loaded;
}

void answer_login_with_pawn(KitWorld& w) {
  // The handler keeps a reference to `w`, so the world must stay at the same address for as long
  // as Login can be called. The portal and options are ignored.
  w.on("GameInfo.Login", {.run = [&w](script::Vm&, std::optional<script::ObjId>, std::span<script::Value>) {
                            // The names are fixed, so a second login in the same world would add
                            // another pair under the same names.
                            const script::ObjId pc = w.add_actor("PlayerController", "Player0");
                            const script::ObjId pawn = w.add_actor("Pawn", "Pawn0");
                            // Possession is recorded on both sides; setting just one would leave
                            // the pawn and its controller disagreeing.
                            w.set(pc, "Pawn", script::Value::of_object(pawn));
                            w.set(pawn, "Controller", script::Value::of_object(pc));
                            return script::NativeResult(script::Value::of_object(pc));
                          }});
}

ByteVec generated_level_map(std::string_view name, std::size_t actors) {
  // One actor in eight moves; the rest are static scenery.
  constexpr std::size_t kDynamicEvery = 8;
  CollisionMapWriter map{std::string(name)};
  map.actor("LevelInfo", "LevelInfo0", {});
  for (std::size_t i = 0; i < actors; ++i) {
    // Lays the actors out in rows of 32, 64 units apart, so no two share a place. Actor 35 stands
    // at x = 3 x 64 = 192 and y = 1 x 64 = 64.
    const float x = static_cast<float>(i % 32) * 64.0f;
    const float y = static_cast<float>(i / 32) * 64.0f;
    std::vector<TagSpec> tags = {map.vector_tag("Location", {x, y, 0.0f})};
    // Every eighth actor names the previous group as its attach tag, which forms one chain: actor
    // 16 has the tag Group2 and attaches to Group1. With 20 actors, numbers 0, 8 and 16 are the
    // moving ones.
    if (i % kDynamicEvery == 0) {
      tags.push_back(map.name_tag("Tag", fmt::format("Group{}", i / kDynamicEvery)));
      // Actor 0 has no group before it, and the unsigned subtraction would wrap round to a huge
      // number.
      if (i > 0) tags.push_back(map.name_tag("AttachTag", fmt::format("Group{}", i / kDynamicEvery - 1)));
    } else {
      tags.push_back(map.bool_tag("bStatic", true));
    }
    map.actor("Thing", fmt::format("Thing{}", i), std::move(tags));
  }
  return map.build();
}

}  // namespace qv7::testing
