#pragma once
// Level travel: the running level is replaced by another one while the
// script runtime, its objects and the configuration live on. The old level
// saves what it keeps, the player's travelling inventory is captured, the
// old World is torn down, and the new map is loaded with that inventory;
// a load option in the URL then applies a save slot to the new level.

#include <optional>
#include <string>
#include <string_view>

#include "package/package.h"
#include "script/script_error.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The inventory chain from the pawn is cut after this many objects.
inline constexpr std::size_t kMaxTravelChain = 256;

// The level change the last tick asked for, taken: the World holds none
// afterwards. Stops with "no world loaded" when no World is attached.
std::optional<std::string> take_pending_travel(script::Vm& vm);

// The URL's map name: cut before its first "?" or "#", trimmed of white
// space, and with one ".unr" or ".UNR" (only those two spellings) removed.
std::string travel_map_name(std::string_view url);

// The options a URL hands to the next level: from its first "?" up to the
// next "#", or the empty text when it has no "?".
std::string_view travel_url_options(std::string_view url);

// Travels to the URL's map. A map the package set cannot load fails with
// "travel to {map}: {error}" and leaves the running level untouched. Past
// that, the old World is gone whatever happens: a failing level load
// returns its error. On success the caller uses the returned package as its
// map package. Stops with "no world loaded" when no World is attached.
script::SResult<package::SharedPackage> travel_to(script::Vm& vm, std::string_view url);

}  // namespace qv7::world
