/*
 * Gathers values from a running level and writes them as short texts or plain lists for scenario
 * reports. The state texts build on object_state_name and put a dash where it gives none, and the
 * actor text joins two of them. Nothing here changes the level; the lists and texts returned are
 * the caller's own.
 */
#include "run/scenario_values.h"

#include <variant>

#include "core/debug_fmt.h"
#include "core/overload.h"
#include "script/class_db.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

constexpr std::string_view kNoState = "-";

}  // namespace

std::vector<script::ObjId> actors_of_class(script::Vm& vm, std::string_view class_name) {
  const std::optional<script::EntryIndex> entry = vm.db.find_class_by_name(class_name);
  // An unknown class gives the same empty list as a known class without actors, so callers cannot
  // tell the two apart.
  if (!entry) return {};
  // A copy: the filter's reads may not change the list, but the caller
  // keeps the result across script calls that can.
  const std::vector<script::ObjId> actors = world::world_of(vm).actors;
  return world::filter_actors_of_class(vm, actors, *entry);
}

std::string state_name_text(const script::Vm& vm, script::ObjId object) {
  return object_state_name(vm, object).value_or(std::string(kNoState));
}

std::string state_and_controller_text(script::Vm& vm, script::ObjId actor) {
  std::string text = state_name_text(vm, actor);
  const std::optional<script::ObjId> controller = world::actor_object(vm, actor, "Controller");
  if (controller) {
    // The slash appears even when the controller is in no state: an actor in Idle then reads
    // "Idle/-".
    text.push_back('/');
    text += state_name_text(vm, *controller);
  }
  return text;
}

std::string property_debug_text(script::Vm& vm, script::ObjId object, std::string_view property) {
  return script::debug_text(world::property_ref(vm, object, property));
}

std::string latent_wait_text(const script::Vm& vm, script::ObjId object) {
  const auto found = vm.latent_waits.find(object);
  if (found == vm.latent_waits.end()) return "None";
  const script::LatentWait& wait = found->second;
  // The visit has no catch-all, so a new kind of wait does not compile until it gets its own text.
  // A sleep of 1.5 gives "Sleep(1.5)", wrapped in "Some(...)" below.
  const std::string text = core::debug_string([&](core::DebugWriter& w) {
    std::visit(core::Overload{
                   [&](const script::LatentWait::Sleep& s) { w.tuple("Sleep").item(s.seconds).finish(); },
                   [&](const script::LatentWait::Other& o) { w.tuple("Other").item(o.event).finish(); },
               },
               wait.wait);
  });
  return "Some(" + text + ")";
}

std::optional<script::Value> class_default_value(const script::ClassDbEntry& entry, std::uint64_t slot) {
  // Slots count from 0, so with 3 defaults slot 2 is the last that gives a value and slot 3 gives
  // none.
  if (slot >= entry.defaults.size()) return std::nullopt;
  return entry.defaults[slot];
}

std::vector<std::int32_t> integer_list(const script::Value& value) {
  std::vector<std::int32_t> out;
  // Tested first because the member calls below are meant for a Struct.
  if (!value.is(script::ValueTag::Struct)) return out;
  const std::size_t count = value.member_count();
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(value.visit_member(i, [](const script::Value& member) { return script::arg_int(member); }));
  }
  return out;
}

}  // namespace qv7::run
