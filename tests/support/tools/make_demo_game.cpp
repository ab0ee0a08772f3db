// qv7-make-demo-game [folder]: writes the demo game (default build/demo-game),
// the project's own small game, so the programs can be shown and tested
// without the real game's files.

#include <cstdio>
#include <string>

#include "support/demo_game.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("usage: qv7-make-demo-game [folder]\n", stderr);
    return 2;
  }
  const std::string folder = argc == 2 ? argv[1] : "build/demo-game";
  std::string error;
  if (!qv7::testing::write_demo_game(folder, &error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
