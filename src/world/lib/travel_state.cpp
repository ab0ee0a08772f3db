#include "world/lib/travel_state.h"

#include "core/text.h"

namespace qv7::world {
namespace {

// One level load takes what one travel left; both run on the thread that
// owns the Vm, so the values are per thread.
thread_local std::string travel_options_slot;
thread_local std::string travel_portal_slot;
thread_local std::optional<script::ObjId> carried_world_info_slot;

}  // namespace

std::uint8_t TravelValue::tag() const {
  if (const auto* value = std::get_if<script::Value>(&payload)) {
    return static_cast<std::uint8_t>(value->tag());
  }
  return kActorNameTag;
}

bool operator==(const TravelValue& a, const TravelValue& b) {
  if (a.payload.index() != b.payload.index()) return false;
  if (const auto* value = std::get_if<script::Value>(&a.payload)) {
    return script::values_equal(*value, std::get<script::Value>(b.payload));
  }
  return std::get<TravelActorName>(a.payload) == std::get<TravelActorName>(b.payload);
}

// Values own their payloads (texts, members, elements), so a plain copy is
// already deep.
TravelState clone_travel_state(const TravelState& state) { return state; }

void set_travel_options(std::string_view options) { travel_options_slot = std::string(options); }

std::string take_travel_options() { return std::exchange(travel_options_slot, std::string()); }

void set_travel_portal(std::string_view url) {
  const std::size_t hash = url.find('#');
  travel_portal_slot = hash == std::string_view::npos
                           ? std::string()
                           : std::string(core::trim_white(url.substr(hash + 1)));
}

std::string take_travel_portal() { return std::exchange(travel_portal_slot, std::string()); }

void set_carried_world_info(std::optional<script::ObjId> object) {
  carried_world_info_slot = object;
}

std::optional<script::ObjId> take_carried_world_info() {
  return std::exchange(carried_world_info_slot, std::nullopt);
}

}  // namespace qv7::world
