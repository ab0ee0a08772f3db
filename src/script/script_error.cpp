#include "script/script_error.h"

#include <fmt/format.h>

#include "core/debug_text.h"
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

std::string ScriptError::debug() const {
  return std::visit(
      Overload{
          [](const Unimplemented& e) {
            return fmt::format("Unimplemented({})", core::quoted(e.message));
          },
          [](const Runtime& e) { return fmt::format("Runtime({})", core::quoted(e.message)); },
          [](const Recursion&) { return std::string("Recursion"); },
      },
      kind);
}

}  // namespace qv7::script
