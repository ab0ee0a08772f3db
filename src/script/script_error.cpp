/*
 * Renders a script error as message text or as a debug form, each by visiting the variant with one
 * handler per alternative, so a new alternative does not compile until both handle it.
 */
#include "script/script_error.h"

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/overload.h"

namespace qv7::script {
using core::Overload;

std::string ScriptError::text() const {
  return std::visit(
      Overload{
          [](const Unimplemented& e) { return fmt::format("unimplemented: {}", e.message); },
          [](const Runtime& e) { return e.message; },
          [](const Recursion&) { return std::string("infinite script recursion"); },
      },
      kind);
}

// Keeps the kind that text() drops for Runtime: runtime("x") gives x there and Runtime("x") here.
std::string ScriptError::debug() const {
  return core::debug_string([this](core::DebugWriter& w) {
    std::visit(Overload{
                   [&](const Unimplemented& e) { w.tuple("Unimplemented").item(e.message).finish(); },
                   [&](const Runtime& e) { w.tuple("Runtime").item(e.message).finish(); },
                   [&](const Recursion&) { w.word("Recursion"); },
               },
               kind);
  });
}

}  // namespace qv7::script
