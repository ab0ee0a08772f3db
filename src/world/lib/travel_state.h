#pragma once
// What a level travel hands to the next level load: the travelling
// inventory (TravelState), and three per-thread values that the load takes,
// leaving each empty (the URL's options, its portal, and the world-info
// object that survives the travel).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "script/ids.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::world {

// A reference to an actor, which does not survive the travel: the
// referenced actor's Name text.
struct TravelActorName {
  std::string name;
  bool operator==(const TravelActorName&) const = default;
};

// A captured property value: any script value, or an actor by name.
struct TravelValue {
  // The tag of an ActorName; the script values keep their own tags (0-10).
  static constexpr std::uint8_t kActorNameTag = 255;

  std::variant<script::Value, TravelActorName> payload;

  std::uint8_t tag() const;
  friend bool operator==(const TravelValue& a, const TravelValue& b);
};

struct TravelItem {
  std::string name;  // the item's Name text ("<bad name>" when out of range)
  // Travelling properties in the class's property order: name text, value.
  std::vector<std::pair<std::string, TravelValue>> values;
  script::EntryIndex class_entry = 0;  // valid after travel: the class database survives it
  bool operator==(const TravelItem&) const = default;
};

struct TravelPlayer {
  std::string name;               // the empty text is a valid name
  std::vector<TravelItem> items;  // in inventory chain order
  bool operator==(const TravelPlayer&) const = default;
};

// At most one entry per player name once travel has filed one.
struct TravelState {
  std::vector<TravelPlayer> players;
  bool operator==(const TravelState&) const = default;
};

// A copy that shares nothing with the original.
TravelState clone_travel_state(const TravelState& state);

// Per-thread hand-over values. Each setter replaces the previous value;
// each take returns the value and leaves it empty.

// The options text the caller cut from the URL.
void set_travel_options(std::string_view options);
std::string take_travel_options();
// The URL's text after its first "#", trimmed of white space at both ends;
// the empty text when the URL has no "#".
void set_travel_portal(std::string_view url);
std::string take_travel_portal();
// The old World's world-info object, which the next load reuses.
void set_carried_world_info(std::optional<script::ObjId> object);
std::optional<script::ObjId> take_carried_world_info();

}  // namespace qv7::world
