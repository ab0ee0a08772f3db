/*
 * Turns a PackageError into text by visiting its variant with one lambda per alternative, so an
 * alternative added without a lambda here fails to compile. text() yields the plain message,
 * debug() a structured form with its strings quoted.
 */
#include "package/package_error.h"

#include <fmt/format.h>

#include "core/debug_text.h"
#include "core/overload.h"

namespace qv7::package {
using core::Overload;

std::string PackageError::text() const {
  return std::visit(
      Overload{
          [](const Io& e) { return fmt::format("{}: {}", e.path, e.message); },
          [](const Eof& e) {
            // An Eof with at 64 and need 4 gives "unexpected end of data at 0x40 (needed 4
            // bytes)"; debug() prints both numbers in decimal.
            return fmt::format("unexpected end of data at {:#x} (needed {} bytes)", e.at, e.need);
          },
          [](const Format& e) { return e.message; },
          [](const MissingPackage& e) { return fmt::format("package not found: {}", e.name); },
      },
      kind);
}

std::string PackageError::debug() const {
  return std::visit(
      Overload{
          [](const Io& e) {
            return fmt::format("Io({}, {})", core::quoted(e.path), core::quoted(e.message));
          },
          [](const Eof& e) { return fmt::format("Eof {{ at: {}, need: {} }}", e.at, e.need); },
          [](const Format& e) { return fmt::format("Format({})", core::quoted(e.message)); },
          [](const MissingPackage& e) {
            return fmt::format("MissingPackage({})", core::quoted(e.name));
          },
      },
      kind);
}

}  // namespace qv7::package
