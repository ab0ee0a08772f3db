/*
 * Tests how "Engine.Input" lines of a configuration turn into key bindings, and how a key's
 * binding text expands into the commands it stands for. Most tests build an InputState from ini
 * text through bindings_of, then expand, look up or rebind keys. The expansion kept in the state
 * is compared with a fresh one after each change of the binding. The last test starts from an
 * empty state and follows only the press and release lists.
 */
#include "world/input/input_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "world/input/input_processing.h"
#include "world/lib/service_routines.h"

namespace qv7::world {
namespace {

using Commands = std::vector<std::string>;

// The state of a configuration whose two layers hold these "Engine.Input"
// lines.
InputState bindings_of(std::string_view defaults, std::string_view user = {}) {
  core::GameConfig config;
  config.defaults = core::parse_ini("[Engine.Input]\n" + std::string(defaults));
  // The user layer writes the section name in lower case, so the rows with a user value also
  // depend on section names matching in either case.
  config.user = core::parse_ini("[engine.input]\n" + std::string(user));
  return parse_input_bindings(config);
}

TEST(InputBindings, Expansion) {
  const struct {
    const char* what;
    const char* defaults;
    const char* user;
    // Handed to expand_key_binding as written. That call does not fold case, so rows bind "W" but
    // ask for "w"; binding_for_key, tested below, takes either case.
    const char* key;
    // The expected commands in order. In "Go far away|Stop", with Go standing for "Jump | Fire",
    // the first word is looked up as the alias, its two commands take the place of the whole
    // piece, and Stop follows.
    Commands commands;
  } cases[] = {
      {"user value unbinds", "W=Jump\n", "W=\n", "w", {}},
      {"user over default", "W=Jump\n", "W=Duck\n", "w", {"Duck"}},
      {"later of two cases wins", "w=Jump\nW=Duck\n", "", "w", {"Duck"}},
      {"alias in another case",
       "Aliases[0]=(Command=\"Axis aBaseY Speed=300\",Alias=MoveForward)\nW=moveFORWARD\n", "", "w",
       {"Axis aBaseY Speed=300"}},
      {"alias name trimmed, every ')' dropped", "ALIASES[1]=(Command=\"Jump\",Alias= Hop ))\nH=hop\n", "",
       "h", {"Jump"}},
      {"alias without command", "Aliases[0]=(Alias=Hop)\nH=Hop\n", "", "h", {"Hop"}},
      {"alias without closing quote", "Aliases[0]=(Command=\"Jump,Alias=Hop)\nH=Hop\n", "", "h", {"Hop"}},
      {"alias without Alias=", "Aliases[0]=(Command=\"Jump\",alias=Hop)\nH=Hop\n", "", "h", {"Hop"}},
      {"command marker is case-sensitive", "Aliases[0]=(command=\"Jump\",Alias=Hop)\nH=Hop\n", "", "h",
       {"Hop"}},
      {"alias entries never bind", "Aliases[0]=(Command=\"Jump\",Alias=Hop)\n", "", "aliases[0]", {}},
      {"empty pieces kept, pieces trimmed", "X=A|| B \n", "", "x", {"A", "", "B"}},
      {"depth-first, written order",
       "Aliases[0]=(Command=\"X | Y\",Alias=A)\nK=A | B\n", "", "k", {"X", "Y", "B"}},
      {"words after an alias dropped",
       "Aliases[0]=(Command=\"Jump | Fire\",Alias=Go)\nK=Go far away|Stop\n", "", "k",
       {"Jump", "Fire", "Stop"}},
      {"self-naming alias ends at depth 8",
       "Aliases[0]=(Command=\"Button bFire | Fire\",Alias=Fire)\nLeftMouse=Fire\n", "", "leftmouse",
       {"Button bFire", "Button bFire", "Button bFire", "Button bFire", "Button bFire", "Button bFire",
        "Button bFire", "Button bFire", "Fire"}},
      {"upper-case key finds nothing", "W=Jump\n", "", "W", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_key_binding(bindings_of(c.defaults, c.user), c.key), c.commands) << c.what;
  }
}

TEST(InputBindings, BreadthIsCapped) {
  // Ten copies of the alias's own name: without a cap each level would multiply the commands by
  // ten, up to 10^8 over the eight levels at which a self-naming alias ends.
  std::string copies = "Loop";
  for (int i = 1; i < 10; ++i) copies += " | Loop";
  const InputState state =
      bindings_of("Aliases[0]=(Command=\"" + copies + "\",Alias=Loop)\nK=Loop | Last\n");
  const Commands commands = expand_key_binding(state, "k");
  ASSERT_EQ(commands.size(), kMaxExpandedCommands);
  EXPECT_EQ(commands.front(), "Loop");
  // The cap is reached inside the first piece of K, so Last is not added.
  EXPECT_EQ(commands.back(), "Loop");
}

TEST(InputBindings, LookupAndRunTimeBindings) {
  InputState state = bindings_of(
      "Aliases[0]=(Command=\"Button bFire | Fire\",Alias=Fire)\n"
      "Aliases[1]=(Command=\"BUTTON bJump\",Alias=Jump)\n"
      "LeftMouse=Fire\nSpace=Jump | button bFire | Button\nE=Button bUse\n");
  // bFire is listed once although it is written twice, and the bare "Button" of Space adds no
  // entry.
  EXPECT_EQ(state.button_names, (Commands{"bFire", "bJump", "bUse"}));
  EXPECT_EQ(binding_for_key(state, "LEFTMOUSE"), "Fire");
  EXPECT_EQ(binding_for_key(state, "F9"), "");

  set_key_binding(state, "F2", "Button bDuck");
  EXPECT_EQ(binding_for_key(state, "f2"), "Button bDuck");
  // Binding a key at run time leaves the button names as parsed, so bDuck is not among them.
  EXPECT_EQ(state.button_names, (Commands{"bFire", "bJump", "bUse"}));
  set_key_binding(state, "F2", " \t");
  EXPECT_EQ(binding_for_key(state, "f2"), "");
  EXPECT_FALSE(state.bindings.contains("f2"));
}

// The pass keeps each key's expansion; whatever happens to the key's
// binding, what it is handed must be what expanding afresh gives.
TEST(InputBindings, KeptExpansionsFollowTheBinding) {
  InputState state = bindings_of(
      "Aliases[0]=(Command=\"Axis aBaseY Speed=+300 | Button bRun\",Alias=Run)\n"
      "W=Run | Axis aStrafe SpeedBase=2 Invert=-1\nQ=Jump\n");
  const auto check = [&](const char* when, const char* key) {
    const std::vector<ExpandedCommand>& kept = expanded_key_commands(state, key);
    const Commands fresh = expand_key_binding(state, key);
    // Must stop on a mismatch, because the loop indexes kept by the size of fresh. The ASSERT
    // leaves only the lambda, so later checks still run.
    ASSERT_EQ(kept.size(), fresh.size()) << when;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      const std::vector<std::string> words = split_words(fresh[i]);
      EXPECT_EQ(kept[i].text, fresh[i]) << when << " " << i;
      EXPECT_EQ(kept[i].words, words) << when << " " << i;
      EXPECT_EQ(kept[i].invert, has_number_option(words, "Invert")) << when << " " << i;
      EXPECT_EQ(kept[i].speed, has_number_option(words, "Speed")) << when << " " << i;
      EXPECT_EQ(kept[i].speed_base, has_number_option(words, "SpeedBase")) << when << " " << i;
    }
  };
  check("first met, through an alias", "w");
  check("met again", "w");
  // The alias's two commands come first and the key's own axis last: index 0 holds Speed=+300 and
  // index 2 holds Invert=-1.
  ASSERT_EQ(expanded_key_commands(state, "w").size(), 3u);
  EXPECT_EQ(expanded_key_commands(state, "w")[0].speed, 300.0f);
  EXPECT_EQ(expanded_key_commands(state, "w")[2].invert, -1.0f);
  set_key_binding(state, "W", "Axis aTurn Speed=7");
  check("bound anew", "w");
  set_key_binding(state, "W", "Axis aTurn Speed=7");
  check("bound again to the same text", "w");
  set_key_binding(state, "W", "");
  check("unbound", "w");
  set_key_binding(state, "W", "Run");
  check("bound back to the alias", "w");
  check("another key beside it", "q");
  check("a key never bound", "z");
  // The state travels by value; its kept expansions with it.
  const InputState copy = state;
  state = copy;
  check("after a copy", "w");
}

TEST(InputBindings, PressAndRelease) {
  InputState state;
  press_key(state, "W");
  // Already held, so this press adds nothing to the pressed list.
  press_key(state, "w");
  EXPECT_EQ(state.pressed, (Commands{"w"}));
  release_key(state, "W");
  release_key(state, "W");
  press_key(state, "W");
  // The press after the release counts again, and both stay listed because no input pass has
  // emptied the lists.
  EXPECT_EQ(state.pressed, (Commands{"w", "w"}));
  EXPECT_EQ(state.released, (Commands{"w"}));
  EXPECT_TRUE(state.held.contains("w"));
}

}  // namespace
}  // namespace qv7::world
