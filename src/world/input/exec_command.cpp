/*
 * Runs a typed line as a script call: the first word names the function and the others become its
 * arguments. The controller, its pawn and its HUD are asked in that order, and only the first that
 * has the function is called. The outcome goes to the script log, also when none has it; a line
 * without words does nothing. Two words do extra work, one before the call and one after it.
 */
#include "world/input/exec_command.h"

#include <optional>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/text.h"
#include "script/class_db.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr std::string_view kBypassCutSceneWord = "bypasscutscene";
constexpr std::string_view kCutSceneClass = "ZRCutScene";
constexpr std::string_view kEndPossessWord = "endcreaturepossess";

// Lets the player skip the level's cut scenes: clears every set bNoBypass.
void clear_no_bypass(script::Vm& vm) {
  // If the class is not known there can be no actors of it, so nothing needs clearing.
  const std::optional<script::EntryIndex> cut_scene = vm.db.find_class_by_name(kCutSceneClass);
  if (!cut_scene) return;
  const std::vector<ObjId> actors = world_of(vm).actors;
  for (const ObjId actor : filter_actors_of_class(vm, actors, *cut_scene)) {
    if (script::arg_bool(property_ref(vm, actor, "bNoBypass"))) {
      set_property(vm, actor, "bNoBypass", Value::of_bool(false));
    }
  }
}

std::optional<std::string> object_name_of(script::Vm& vm, std::optional<ObjId> object) {
  if (!object) return std::nullopt;
  return script::object_name(vm.db, *object);
}

// Who the controller's possession left in charge, read after the call.
std::string possession_line(script::Vm& vm, ObjId controller) {
  const std::optional<ObjId> pawn = property_object(vm, controller, "Pawn");
  // Stays empty without a pawn, so the log line tells a missing pawn from a flag that is false.
  std::optional<bool> main_player;
  if (pawn) main_player = script::arg_bool(property_ref(vm, *pawn, "bIsMainPlayer"));
  return fmt::format(
      "exec: EndCreaturePossess: controller ZRPawn {}, Pawn {}, bIsMainPlayer {}",
      core::debug_string(object_name_of(vm, property_object(vm, controller, "ZRPawn"))),
      core::debug_string(object_name_of(vm, pawn)), core::debug_string(main_player));
}

}  // namespace

std::vector<Value> command_words_to_values(std::span<const std::string> words) {
  std::vector<Value> values;
  values.reserve(words.size());
  // Words stay strings, so "5" is passed as text and not as a number.
  for (const std::string& word : words) values.push_back(Value::of_str(word));
  return values;
}

void exec_command(script::Vm& vm, ObjId controller, std::string_view line) {
  const std::vector<std::string> words = split_words(line);
  if (words.empty()) return;
  const std::string& function = words[0];
  const std::vector<Value> args = command_words_to_values(std::span(words).subspan(1));
  // This runs ahead of the search, so the flags are cleared even if no target has a function of
  // that name.
  if (core::ascii_iequals(function, kBypassCutSceneWord)) clear_no_bypass(vm);

  const std::optional<ObjId> targets[] = {controller, property_object(vm, controller, "Pawn"),
                                          property_object(vm, controller, "myHUD")};
  // The lookup does not add the word to the name table. A word that is no known name cannot be a
  // function, so it goes straight to the failure line.
  if (const std::optional<script::Name> name = vm.db.find_name(function)) {
    for (const std::optional<ObjId>& target : targets) {
      if (!target || !script::find_object_function(vm, *target, std::nullopt, *name)) continue;
      std::vector<Value> call_args = args;
      const Value result = call_event(vm, *target, function, call_args);
      script::push_script_log_uncapped(
          vm, fmt::format("exec: {} on {} -> {}", line, script::object_name(vm.db, *target),
                          script::debug_text(result)));
      if (core::ascii_iequals(function, kEndPossessWord)) {
        // The controller's pawn is read afresh, since the call may have changed it after targets
        // was filled.
        script::push_script_log_uncapped(vm, possession_line(vm, controller));
      }
      return;
    }
  }
  script::push_script_log_uncapped(
      vm, fmt::format("exec: {}: no such function on the controller, its pawn or the HUD", line));
}

}  // namespace qv7::world
