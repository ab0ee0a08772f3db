#pragma once
// A game folder of hostile level scripts, built on the level kit: one map
// per case, each holding the level's LevelInfo and one actor whose
// PostBeginPlay is an endless loop that makes something grow within that
// one call. The call must end as a script error (the runaway budget, or the
// cap of the thing that grows) while the level goes on loading and ticking:
//
//   write_hostile_game(folder);
//   // qv7-run level <folder> HostileSpawn 3
//
// The tests run each map; bench/hostile_memory.sh measures each map's peak
// memory through qv7-make-hostile-game.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qv7::testing {

struct HostileCase {
  std::string_view map;   // also the hostile actor's class
  std::string_view what;  // what its PostBeginPlay does, endlessly
};

const std::vector<HostileCase>& hostile_cases();

// What a cheaper copy of the game changes, for the tests under the
// sanitizers: HostileSaves saves to `save_slots` slots, then spins (its
// runaway ends it) rather than saving for ever (0).
struct HostileGameOptions {
  std::int32_t save_slots = 0;
};

// Writes the kit's script packages, one map per case and a Default.ini
// naming the kit's GameInfo.
void write_hostile_game(const std::filesystem::path& root, const HostileGameOptions& options = {});

}  // namespace qv7::testing
