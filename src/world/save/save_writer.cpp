#include "world/save/save_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "core/file_io.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/anim/saved_anim.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/save_format.h"
#include "world/save/save_slots.h"
#include "world/save/saved_values.h"

namespace qv7::world {
namespace {

using script::ObjId;

inline constexpr std::string_view kSaveDebugSwitch = "QV7_SAVE_DEBUG";

void drop_destroyed(script::Vm& vm, std::vector<ObjId>& actors) {
  std::erase_if(actors, [&](ObjId id) { return vm.db.objects.at(id).destroyed; });
}

std::string entry_name_text(script::Vm& vm, script::EntryIndex entry) {
  return std::string(vm.db.name_text_or_bad(vm.db.entry(entry).name));
}

SavedValueList saved_slots_of(script::Vm& vm, SaveRefs& refs, ObjId object) {
  const std::vector<script::Value>* values = vm.db.objects.at(object).live_values();
  return values ? values_to_saved_values(vm, refs, *values) : SavedValueList{};
}

SavedActor saved_actor_of(script::Vm& vm, const World& world, SaveRefs& refs, ObjId actor) {
  SavedActor saved;
  saved.name = refs.actor_names.at(actor);
  saved.class_name = entry_name_text(vm, *vm.db.objects.at(actor).class_entry);
  saved.values = saved_slots_of(vm, refs, actor);
  if (const std::optional<script::EntryIndex> state = vm.db.objects.at(actor).live_state()) {
    saved.state = entry_name_text(vm, *state);
  }
  if (auto resume = vm.resume_points.find(actor); resume != vm.resume_points.end()) {
    saved.state_code = SavedStateCode{entry_name_text(vm, resume->second.entry),
                                      resume->second.statement};
  }
  if (auto wait = vm.latent_waits.find(actor); wait != vm.latent_waits.end()) {
    if (const auto* sleep = std::get_if<script::LatentWait::Sleep>(&wait->second.wait)) {
      saved.sleep = sleep->seconds;
    }
  }
  if (const Timer* timer = world.timers.find(actor)) saved.timer = *timer;
  return saved;
}

// {"A": 1, "B": 2}: the saved objects per class name, in byte order.
std::string class_count_text(const std::vector<SavedObject>& objects) {
  std::map<std::string, std::size_t> counts;
  for (const SavedObject& object : objects) ++counts[object.class_name];
  std::string text = "{";
  for (const auto& [name, count] : counts) {
    if (text.size() > 1) text += ", ";
    text += fmt::format("\"{}\": {}", name, count);
  }
  return text + "}";
}

// The one line a save that is not written leaves, in the error log and,
// in place of the summary, on stderr with QV7_SAVE_DEBUG: the debug output
// never shows a save as made that was not.
SaveResult not_written(script::Vm& vm, std::int32_t slot, SaveError error, std::string_view detail) {
  const std::string line = log_unwritten_save(world_of(vm), slot, detail);
  if (core::env_present(kSaveDebugSwitch)) std::fputs((line + "\n").c_str(), stderr);
  return core::Err{std::move(error)};
}

// A save refused for what it holds: the line says only why.
SaveResult refused(script::Vm& vm, std::int32_t slot, SaveError error) {
  const std::string detail = error.reason;
  return not_written(vm, slot, std::move(error), detail);
}

// A failure of the file system: the line names the file and the reason.
SaveResult file_not_written(script::Vm& vm, std::int32_t slot, SaveError error) {
  const std::string detail = error.text();
  return not_written(vm, slot, std::move(error), detail);
}

}  // namespace

SaveResult write_save_game(script::Vm& vm, std::int32_t slot) {
  const std::filesystem::path folder = save_game_folder(vm);
  const std::filesystem::path slot_file = save_slot_path(folder, slot);
  if (auto claimed = claim_save_slot(vm, slot); !claimed) {
    return core::Err{SaveError{slot_file, std::move(claimed).error()}};
  }
  std::vector<ObjId> live = world_of(vm).actors;
  drop_destroyed(vm, live);
  for (const ObjId actor : live) call_event(vm, actor, "PreSaveGame");
  drop_destroyed(vm, live);

  SaveRefs refs;
  object_name_map(vm, live, refs.actor_names);
  refs.saved_object_class = vm.db.find_class_by_name(kSavedObjectClassName);

  const World& world = world_of(vm);
  SaveGame save;
  save.map_name = world.map_package ? world.map_package->name : std::string();
  save.clock = world.clock;
  save.spawn_counter = static_cast<std::uint32_t>(world.spawn_counter);
  for (const ObjId actor : live) {
    if (!vm.db.objects.at(actor).class_entry) continue;
    save.actors.push_back(saved_actor_of(vm, world, refs, actor));
    save.actors.back().anim = saved_anim_state(vm, actor);
  }
  if (world.player_controller) {
    if (auto player = refs.actor_names.find(*world.player_controller);
        player != refs.actor_names.end()) {
      save.player_name = player->second;
    }
  }
  if (world.world_info) save.world_info_values = saved_slots_of(vm, refs, *world.world_info);
  // Converting an object's values may append further objects.
  for (std::size_t i = 0; i < refs.objects.size(); ++i) {
    const ObjId object = refs.objects[i];
    const std::optional<script::EntryIndex> class_entry = vm.db.objects.at(object).class_entry;
    SavedObject saved;
    saved.class_name = class_entry ? entry_name_text(vm, *class_entry) : std::string();
    saved.values = saved_slots_of(vm, refs, object);
    save.objects.push_back(std::move(saved));
  }

  // The file's bytes take about what the saved values do: both must fit.
  if (refs.over_budget || !script::script_memory_fits(static_cast<std::uint64_t>(refs.charge.bytes()))) {
    return refused(vm, slot,
                   SaveError{slot_file, fmt::format("script memory limit of {} bytes reached",
                                                    script::script_memory_budget())});
  }

  std::error_code made;
  std::filesystem::create_directories(folder / kSaveFolderName, made);
  // The slot file is what could not be made, whatever part of its path failed.
  if (made) return file_not_written(vm, slot, SaveError{slot_file, made.message()});

  const SavedBytes bytes = serialise_save_game(save);
  // Nothing was written: the slot keeps its last good save, and the one
  // line says why this one was refused.
  if (!bytes) return refused(vm, slot, SaveError{slot_file, bytes.error()});
  const std::string_view contents(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto written = core::write_file_replacing(slot_file, contents); !written) {
    const core::FileError& failed = written.error();
    return file_not_written(vm, slot, SaveError{failed.path, failed.code.message()});
  }
  if (core::env_present(kSaveDebugSwitch)) {
    std::fputs(fmt::format("save: slot {}, {} actors, {} objects {}\n", slot, save.actors.size(),
                           save.objects.size(), class_count_text(save.objects))
                   .c_str(),
               stderr);
  }
  script::push_script_log_uncapped(vm, fmt::format("engine: saved game to slot {} ({} actors, {} objects)",
                                                   slot, save.actors.size(), save.objects.size()));
  return {};
}

}  // namespace qv7::world
