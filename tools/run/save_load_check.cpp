#include "run/save_load_check.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/interrupt_cleanup.h"
#include "core/vec3_text.h"
#include "run/scenario_values.h"
#include "script/class_db.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "world/collision/actor_readings.h"
#include "world/level/travel.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"
#include "world/save/save_slots.h"
#include "world/save/save_writer.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;
using script::ObjId;
using script::Value;

// What the user's file in the scratch slot is renamed to while the check
// runs: the save code never writes or reads this name.
constexpr std::string_view kKeptSuffix = ".kept";

// The mesh an actor draws: its static mesh, else its mesh, else none.
std::string actor_mesh_text(script::Vm& vm, ObjId actor) {
  for (const std::string_view property : {"StaticMesh", "Mesh"}) {
    if (const std::optional<ObjId> mesh = world::actor_object(vm, actor, property)) {
      return script::object_name(vm.db, *mesh);
    }
  }
  return {};
}

std::string describe_one_actor(script::Vm& vm, ObjId actor) {
  const core::Vec3 at = world::actor_vector(vm, actor, "Location");
  auto flag = [&](std::string_view property) { return world::actor_truth(vm, actor, property) ? 1 : 0; };
  auto byte = [&](std::string_view property) { return script::arg_byte(world::get_property(vm, actor, property)); };
  return fmt::format("{} state={} mesh={} hidden={} collide={} block={} draw={} phys={} at=({},{},{})",
                     world::class_name_text(vm, actor),
                     script::state_name(vm.db, actor), actor_mesh_text(vm, actor), flag("bHidden"),
                     flag("bCollideActors"), flag("bBlockActors"), byte("DrawType"), byte("Physics"),
                     core::float_fixed(at.x, 0), core::float_fixed(at.y, 0), core::float_fixed(at.z, 0));
}

// The object's property values as texts, in slot order; empty for an
// object without a property list.
template <class TextOf>
std::vector<std::string> value_texts(script::Vm& vm, std::optional<ObjId> object, TextOf text_of) {
  std::vector<std::string> texts;
  if (!object) return texts;
  const std::vector<Value>* values = vm.db.objects.at(*object).live_values();
  if (values == nullptr) return texts;
  texts.reserve(values->size());
  for (const Value& value : *values) texts.push_back(text_of(value));
  return texts;
}

std::optional<std::map<std::uint64_t, std::string>> slot_names_of(script::Vm& vm, std::optional<ObjId> object) {
  if (!object) return std::nullopt;
  const std::optional<script::EntryIndex> class_entry = vm.db.objects.at(*object).class_entry;
  if (!class_entry) return std::nullopt;
  std::map<std::uint64_t, std::string> names;
  for (const script::PropertyRecord& record : vm.db.entry(*class_entry).properties) {
    names[record.slot] = std::string(vm.db.name_text_or_bad(record.name));
  }
  return names;
}

// The slots below the shorter length whose texts differ, in order.
std::vector<std::size_t> differing_slots(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::vector<std::size_t> slots;
  const std::size_t n = std::min(before.size(), after.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (before[i] != after[i]) slots.push_back(i);
  }
  return slots;
}

// Counts every difference and prints the first kSaveLoadActorLines.
class ActorDifferences {
 public:
  explicit ActorDifferences(std::string& out) : out_(out) {}
  template <class... Args>
  void add(fmt::format_string<Args...> form, Args&&... args) {
    if (count_ < kSaveLoadActorLines) out_ += fmt::format(form, std::forward<Args>(args)...);
    ++count_;
  }
  std::size_t count() const { return count_; }

 private:
  std::string& out_;
  std::size_t count_ = 0;
};

std::string errno_message() { return std::error_code(errno, std::generic_category()).message(); }

// The scratch slot of the check: a user's own file there is set aside for
// the check and put back after it, and is held as set aside from its
// rename to the kept name until it is back, so that a signal or memory
// running out in between puts it back too.
class KeptSlotFile {
 public:
  explicit KeptSlotFile(script::Vm& vm)
      : slot_(world::save_slot_path(world::save_game_folder(vm), kSaveLoadSlot)),
        kept_(fs::path(slot_) += kKeptSuffix) {}

  // Moves an existing slot file aside; the reason why not when that fails.
  std::optional<std::string> set_aside() {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(slot_, error);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (error) return error.message();
    // A file left there by an earlier run that never finished may be the
    // user's: it is never overwritten.
    if (fs::exists(fs::symlink_status(kept_, error))) return fmt::format("{} already exists", kept_.string());
    if (held_.set_aside(kept_, slot_, [&] { return ::rename(slot_.c_str(), kept_.c_str()); }) != 0) {
      return errno_message();
    }
    kept_file_ = true;
    return std::nullopt;
  }

  // Deletes the check's save from the slot, in a naming section: once an
  // abnormal end has put the user's file back there, nothing deletes it.
  void delete_check_save() {
    const core::NamingSection naming;
    ::unlink(slot_.c_str());
  }

  // Puts the user's file back over whatever the check left in the slot.
  void put_back(std::ostream& out) {
    if (!kept_file_) return;
    if (held_.put_back([&] { return ::rename(kept_.c_str(), slot_.c_str()); }) != 0) {
      const std::string why = errno_message();
      out << fmt::format("saveload: slot {} could not be put back: {}; it is kept as {}\n", kSaveLoadSlot, why,
                         kept_.string());
    }
  }

 private:
  fs::path slot_;
  fs::path kept_;
  bool kept_file_ = false;
  core::ScratchName held_;
};

}  // namespace

ActorTable describe_actor_state(script::Vm& vm) {
  ActorTable table;
  // A copy: reading properties never changes the list, but the copy costs
  // nothing next to the descriptions.
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    if (vm.db.objects.at(actor).destroyed) continue;
    table[object_slot_name(vm, actor)] = describe_one_actor(vm, actor);
  }
  return table;
}

std::string shorten_value(const Value& value) {
  std::string text = script::debug_text(value);
  if (text.size() <= kShortValueBytes) return text;
  std::size_t cut = kShortValueBytes;
  // Never inside a character: back to the byte that begins one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "...";
  return text;
}

LevelSnapshot take_level_snapshot(script::Vm& vm) {
  const world::World& world = world::world_of(vm);
  const std::optional<ObjId> level_info = world.level_info;
  const std::optional<ObjId> controller = world.player_controller;
  LevelSnapshot snapshot;
  snapshot.actors = describe_actor_state(vm);
  snapshot.level_values = value_texts(vm, level_info, [](const Value& v) { return script::debug_text(v); });
  snapshot.controller_values = value_texts(vm, controller, shorten_value);
  snapshot.controller_slot_names = slot_names_of(vm, controller);
  return snapshot;
}

std::string save_load_differences(const LevelSnapshot& before, const LevelSnapshot& after) {
  std::string out = fmt::format("saveload: {} actors before, {} after\n", before.actors.size(), after.actors.size());
  ActorDifferences actors(out);
  for (const auto& [name, was] : before.actors) {
    const auto now = after.actors.find(name);
    if (now == after.actors.end()) {
      actors.add("  GONE    {}: {}\n", name, was);
    } else if (now->second != was) {
      actors.add("  CHANGED {}:\n      was {}\n      now {}\n", name, was, now->second);
    }
  }
  for (const auto& [name, now] : after.actors) {
    if (!before.actors.contains(name)) actors.add("  NEW     {}: {}\n", name, now);
  }
  out += fmt::format("saveload: {} differences\n", actors.count());

  const std::vector<std::size_t> level_slots = differing_slots(before.level_values, after.level_values);
  out += fmt::format("saveload: WorldInfo {} values before, {} after, {} differ\n", before.level_values.size(),
                     after.level_values.size(), level_slots.size());
  for (std::size_t i = 0; i < level_slots.size() && i < kSaveLoadValueLines; ++i) {
    const std::size_t slot = level_slots[i];
    out += fmt::format("  worldinfo[{}] was {}\n             now {}\n", slot, before.level_values[slot],
                       after.level_values[slot]);
  }

  const std::vector<std::size_t> controller_slots =
      differing_slots(before.controller_values, after.controller_values);
  out += fmt::format("saveload: player controller {} values, {} differ\n", before.controller_values.size(),
                     controller_slots.size());
  if (!after.controller_slot_names) return out;
  for (std::size_t i = 0; i < controller_slots.size() && i < kSaveLoadValueLines; ++i) {
    const std::size_t slot = controller_slots[i];
    const auto named = after.controller_slot_names->find(slot);
    // "now" stands under "was" when the slot has a name.
    constexpr std::size_t kControllerPrefix = std::string_view("controller.").size();
    const std::string_view name = named == after.controller_slot_names->end() ? "?" : std::string_view(named->second);
    const std::size_t width = named == after.controller_slot_names->end() ? 1 : name.size() + kControllerPrefix;
    out += fmt::format("  controller.{} was {}\n  {:{}} now {}\n", name, before.controller_values[slot], "", width,
                       after.controller_values[slot]);
  }
  return out;
}

world::SaveResult save_load_check(script::Vm& vm, std::ostream& out) {
  const LevelSnapshot before = take_level_snapshot(vm);
  KeptSlotFile user_file(vm);
  if (const std::optional<std::string> why_not = user_file.set_aside()) {
    out << fmt::format("saveload: slot {} is in use and could not be kept: {}\n", kSaveLoadSlot, *why_not);
    return {};
  }

  // Without a save the reload would start the map afresh and report the
  // level's whole progress as differences.
  if (world::SaveResult saved = world::write_save_game(vm, kSaveLoadSlot); !saved) {
    out << fmt::format("saveload: slot {} could not be saved: {}\n", kSaveLoadSlot, saved.error().text());
    user_file.put_back(out);
    return saved;
  }
  // The level running now, which after a travel is not the one the run
  // started with.
  const std::string url = fmt::format("{}?load={}", world::world_of(vm).map_package->name, kSaveLoadSlot);
  const auto reloaded = world::travel_to(vm, url);
  if (!reloaded.ok()) {
    out << fmt::format("saveload: loading {} failed: {}\n", url, reloaded.error().text());
    user_file.put_back(out);
    return {};
  }
  user_file.delete_check_save();
  user_file.put_back(out);
  out << save_load_differences(before, take_level_snapshot(vm));
  return {};
}

}  // namespace qv7::run
