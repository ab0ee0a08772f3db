// qv7-make-hostile-game <folder>: writes the game of hostile level scripts
// for bench/hostile_memory.sh, which runs every map and measures its peak
// memory, and lists the cases, one a line: the map, a tab, what it does.

#include <cstdio>
#include <filesystem>

#include "support/world_kit/hostile_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qv7-make-hostile-game <folder>\n", stderr);
    return 2;
  }
  qv7::testing::write_hostile_game(argv[1]);
  for (const qv7::testing::HostileCase& c : qv7::testing::hostile_cases()) {
    std::printf("%.*s\t%.*s\n", static_cast<int>(c.map.size()), c.map.data(),
                static_cast<int>(c.what.size()), c.what.data());
  }
  return 0;
}
