/*
 * Looks through the given actors for live ones of class RirizavIdaz that have left their idle
 * state and calls the hero's TrailingCharFightWithHero event for each. The hero is the player
 * controller's Pawn and the companion is the hero's TrailingChar; without either, no event is
 * called. A counter on each actor limits the attempts, and both the command and what it led to go
 * to the script log.
 */
#include "world/level/book_fight_hook.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

// A book is started this many times at most during the run.
constexpr std::uint32_t kBookFightAttempts = 3;

std::string label_of(script::Vm& vm, script::ObjId actor) {
  return script::arg_str(property_ref(vm, actor, "Label"));
}

// Whether the book is alive, in a state and not in its idle state.
bool book_waits_for_fight(script::Vm& vm, script::ObjId book,
                          std::optional<script::Name> not_fighting) {
  const script::ScriptObject& object = vm.db.objects.at(book);
  if (!object.is_live() || !object.state) return false;
  // When the idle state's name is unknown to the database, no state can match it and any live book
  // with a state passes.
  return !(not_fighting && vm.db.entry(*object.state).name == *not_fighting);
}

}  // namespace

void book_fight_hook(script::Vm& vm, std::span<const script::ObjId> actors) {
  const std::optional<script::EntryIndex> book_class = vm.db.find_class_by_name("RirizavIdaz");
  const std::optional<script::ObjId> player = world_of(vm).player_controller;
  if (!book_class || !player) return;
  const std::optional<script::ObjId> hero = actor_object(vm, *player, "Pawn");
  if (!hero) return;
  const std::optional<script::Name> not_fighting = vm.db.find_name("stateNotFighting");

  for (const script::ObjId book : filter_actors_of_class(vm, actors, *book_class)) {
    if (!book_waits_for_fight(vm, book, not_fighting)) continue;
    // A book that already has this object is left alone, so a start that worked is not repeated.
    if (actor_object(vm, book, "mbcm")) continue;
    if (actor_truth(vm, book, "bBattleEnded")) continue;
    const std::string book_label = label_of(vm, book);
    // The label is one word of the command; an empty one would leave a gap between the words.
    // Books turned away up to this point spend no attempt.
    if (book_label.empty()) continue;
    // Counted before the companion is checked: a book whose hero has no
    // companion still spends its attempts.
    if (bump_actor_counter(book) > kBookFightAttempts) continue;
    const std::optional<script::ObjId> companion = actor_object(vm, *hero, "TrailingChar");
    if (!companion) continue;

    std::string command =
        fmt::format("TrailingCharFightWithHero {} {} QGame.QVMBookCompanionController None",
                    label_of(vm, *companion), book_label);
    script::push_script_log_uncapped(vm, fmt::format("book fight: starting it with '{}'", command));
    // The event takes the whole command line as a single text argument. The text is moved into it,
    // so the log line has to come first.
    call_event(vm, *hero, "TrailingCharFightWithHero", {script::Value::of_str(std::move(command))});

    // Read afresh, since the event may have set it. The answer is only logged; a book still
    // without one can be tried again on a later call while it has attempts left.
    const std::optional<script::ObjId> manager = actor_object(vm, book, "mbcm");
    const std::string shown =
        manager ? fmt::format("Some(\"{}\")", script::object_name(vm.db, *manager)) : "None";
    script::push_script_log_uncapped(
        vm, fmt::format("book fight: combat manager after the command: {}", shown));
  }
}

}  // namespace qv7::world
