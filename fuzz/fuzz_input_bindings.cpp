// Key bindings from arbitrary ini text, read as the user layer: reading the
// aliases and bindings, expanding every bound key, reading the commands'
// option words and pressing and releasing the keys must never fault, and
// no expansion may pass its cap, whatever the aliases name.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes the demo game's ini files and a few
// alias forms there as the seed corpus before fuzzing starts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_config.h"
#include "core/ini.h"
#include "fuzz_seeds.h"
#include "world/input/input_bindings.h"
#include "world/input/input_processing.h"
#include "world/lib/service_routines.h"

namespace {

void require(bool holds) {
  if (!holds) __builtin_trap();
}

void write_input_seeds() {
  const auto seeds = qv7::fuzzing::seed_folder();
  if (!seeds) return;
  for (const qv7::testing::DemoFile& f : qv7::testing::demo_game_files()) {
    if (f.path.extension() == ".ini") qv7::fuzzing::write_seed(*seeds, "demo_" + f.path.filename().string(), f.bytes);
  }
  const std::string_view texts[] = {
      "[Engine.Input]\nAliases[0]=(Command=\"Loop|Loop|Loop\",Alias=Loop)\nK=Loop|x\n",
      "[Engine.Input]\nAliases[1]=(Command=\"Button bFire | Fire\",Alias=Fire))\nLeftMouse=fire now\n",
      "[engine.input]\nW=Axis aBaseY Speed=+300 Invert=-1 SpeedBase=nan\nW=\nX=A||B\n",
      "[Engine.Input]\nAliases[2]=(Command=\"Toggle bRun\nAliases[3]=Alias=\n",
  };
  qv7::fuzzing::write_text_seeds(*seeds, "input", texts);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  write_input_seeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv7;
  core::GameConfig config;
  config.user = core::parse_ini(core::decode_ini_text(std::span(data, size)));
  world::InputState state = world::parse_input_bindings(config);

  for (const auto& [key, binding] : state.bindings) {
    require(world::binding_for_key(state, key) == binding);
    const std::vector<std::string> commands = world::expand_key_binding(state, key);
    require(commands.size() <= world::kMaxExpandedCommands);
    for (const std::string& command : commands) {
      const std::vector<std::string> words = world::split_words(command);
      for (const std::string_view option : {"Speed", "SpeedBase", "Invert"}) {
        (void)world::has_number_option(words, option);
      }
    }
    world::press_key(state, key);
  }
  require(state.pressed.size() == state.held.size());
  for (const auto& [key, binding] : state.bindings) world::release_key(state, key);
  require(state.held.empty() && state.released.size() == state.pressed.size());
  return 0;
}
