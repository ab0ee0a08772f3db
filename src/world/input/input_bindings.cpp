/*
 * Builds the input state from two configuration layers, keeps it current as keys are bound,
 * pressed and released, and expands a key's binding into a flat list of commands. Reading merges
 * both layers into the alias and binding maps first and only then collects button names, so a
 * binding the user layer replaced contributes none. Key and alias names are stored in lower case
 * and the lookups rely on it: binding_for_key lower-cases its key, while expand_key_binding
 * expects that done already.
 */
#include "world/input/input_bindings.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "core/ini.h"
#include "core/keyed_hash.h"
#include "core/switch_text.h"
#include "core/text.h"
#include "world/lib/service_routines.h"

namespace qv7::world {
namespace {

constexpr std::string_view kAliasKeyPrefix = "aliases[";
constexpr std::string_view kAliasCommandMarker = "Command=\"";
constexpr std::string_view kAliasNameMarker = "Alias=";
constexpr std::string_view kButtonWord = "button";

struct AliasEntry {
  std::string name;  // lower-cased
  std::string command;
};

// (Command="<text>",Alias=<name>): the searches are exact, the command text
// is kept as written and the name loses every trailing ")".
std::optional<AliasEntry> parse_alias_entry(std::string_view value) {
  const std::size_t command_at = value.find(kAliasCommandMarker);
  if (command_at == std::string_view::npos) return std::nullopt;
  const std::size_t start = command_at + kAliasCommandMarker.size();
  // The command ends at the next quote, so its text cannot hold a quote itself.
  const std::size_t end = value.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  const std::size_t name_at = value.find(kAliasNameMarker);
  if (name_at == std::string_view::npos) return std::nullopt;
  std::string_view name = value.substr(name_at + kAliasNameMarker.size());
  while (name.ends_with(')')) name.remove_suffix(1);
  return AliasEntry{core::ascii_lower(core::trim_white(name)),
                    std::string(value.substr(start, end - start))};
}

void read_input_layer(const core::Ini& layer, InputState& state) {
  for (const auto& [key, value] : core::ini_section_entries(layer, kInputSection)) {
    std::string lower = core::ascii_lower(key);
    if (lower.starts_with(kAliasKeyPrefix)) {
      if (std::optional<AliasEntry> alias = parse_alias_entry(value)) {
        // The alias name is the map key and the number in the brackets is ignored: a user entry
        // replaces a default one when their Alias= names match, not when their numbers do.
        state.aliases.insert_or_assign(std::move(alias->name), std::move(alias->command));
      }
      // Malformed entries leave here as well; otherwise they would be stored as the binding of a
      // key called "aliases[0]".
      continue;
    }
    if (core::trim_white(value).empty()) {
      // A blank value in the user layer takes away the binding the defaults layer put in.
      state.bindings.erase(lower);
    } else {
      state.bindings.insert_or_assign(std::move(lower), std::string(value));
    }
  }
}

// The second word of each "button" command of the text.
void collect_button_names(std::string_view text, core::KeyedTextSet& seen,
                          std::vector<std::string>& out) {
  for (const std::string_view piece : core::split_list(text, "|")) {
    std::vector<std::string> words = split_words(piece);
    if (words.size() < 2 || !core::ascii_iequals(words[0], kButtonWord)) continue;
    // The set is given the name before it is moved into the list, and a name already seen is left
    // out.
    if (seen.insert(words[1]).second) out.push_back(std::move(words[1]));
  }
}

// A command's first word: up to the first white space.
std::string_view first_word(std::string_view command) {
  return command.substr(0, core::find_white_space(command));
}

}  // namespace

InputState parse_input_bindings(const core::GameConfig& config) {
  InputState state;
  read_input_layer(config.defaults, state);
  // Read second so that its entries overwrite or erase the defaults'.
  read_input_layer(config.user, state);
  core::KeyedTextSet seen;
  // Aliases are searched whether or not a key uses them, and before the bindings, which fixes the
  // order of button_names.
  for (const auto& [name, command] : state.aliases) {
    collect_button_names(command, seen, state.button_names);
  }
  for (const auto& [key, binding] : state.bindings) {
    collect_button_names(binding, seen, state.button_names);
  }
  return state;
}

void set_key_binding(InputState& state, std::string_view key, std::string_view binding) {
  std::string lower = core::ascii_lower(key);
  if (core::trim_white(binding).empty()) {
    state.bindings.erase(lower);
  } else {
    state.bindings.insert_or_assign(std::move(lower), std::string(binding));
  }
}

std::string binding_for_key(const InputState& state, std::string_view key) {
  const auto it = state.bindings.find(core::ascii_lower(key));
  return it == state.bindings.end() ? std::string() : it->second;
}

std::vector<std::string> expand_key_binding(const InputState& state, std::string_view key) {
  std::vector<std::string> out;
  const auto bound = state.bindings.find(key);
  if (bound == state.bindings.end()) return out;

  struct Pending {
    std::string_view command;
    int depth = 0;
  };
  // Worked off from the back: an alias's pieces are pushed last to first,
  // so they come next, ahead of what was already pending.
  std::vector<Pending> pending;
  // The pieces are views into the state's own strings, which stay unchanged during the walk. With
  // the binding "Fire|Jump" and Fire standing for "X|Y", Jump is pushed before Fire, Fire is
  // popped and replaced by Y and X, and the output is X, Y, Jump.
  const auto push_pieces = [&](std::string_view text, int depth) {
    const std::vector<std::string_view> pieces = core::split_list(text, "|");
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
      pending.push_back({core::trim_white(*piece), depth});
    }
  };
  push_pieces(bound->second, 0);
  // Reaching the limit drops whatever is still pending; the commands already given are kept.
  while (!pending.empty() && out.size() < kMaxExpandedCommands) {
    // Copied rather than referenced, because the pop and the pushes below would invalidate a
    // reference.
    const Pending next = pending.back();
    pending.pop_back();
    // The binding's own commands have depth 0, so an alias naming itself is replaced at depths 0
    // to 7 and given out as it stands at depth 8.
    if (next.depth < kMaxAliasDepth) {
      const auto alias = state.aliases.find(core::ascii_lower(first_word(next.command)));
      if (alias != state.aliases.end()) {
        push_pieces(alias->second, next.depth + 1);
        continue;
      }
    }
    out.emplace_back(next.command);
  }
  return out;
}

void press_key(InputState& state, std::string_view key) {
  std::string lower = core::ascii_lower(core::utf8_lossy(key));
  // A repeated press of a held key changes nothing, so key repeat does not queue further presses.
  if (state.held.insert(lower).second) state.pressed.push_back(std::move(lower));
}

void release_key(InputState& state, std::string_view key) {
  // Must normalise the key exactly as press_key does, or the held entry would not be found and the
  // key would stay down.
  std::string lower = core::ascii_lower(core::utf8_lossy(key));
  if (state.held.erase(lower) != 0) state.released.push_back(std::move(lower));
}

}  // namespace qv7::world
