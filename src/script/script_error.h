#pragma once
// The script runtime's error. It stops the running script code and travels
// back through every active call to whoever entered the runtime; faults that
// let the code go on are written to the script log instead.

#include <string>
#include <variant>

#include "core/result.h"

namespace qv7::script {

struct ScriptError {
  // Something the runtime cannot execute: a native nothing registered, an
  // unknown operation or cast code.
  struct Unimplemented {
    std::string message;
  };
  // Every other fault that stops the running code.
  struct Runtime {
    std::string message;
  };
  // Calls nested too deep.
  struct Recursion {};
  std::variant<Unimplemented, Runtime, Recursion> kind;

  static ScriptError unimplemented(std::string message) {
    return {Unimplemented{std::move(message)}};
  }
  static ScriptError runtime(std::string message) { return {Runtime{std::move(message)}}; }
  static ScriptError recursion() { return {Recursion{}}; }

  // "unimplemented: {}", the Runtime message itself, "infinite script recursion".
  std::string text() const;
  // Unimplemented("..."), Runtime("..."), Recursion.
  std::string debug() const;

  bool operator==(const ScriptError&) const = default;
};

inline bool operator==(const ScriptError::Unimplemented& a, const ScriptError::Unimplemented& b) {
  return a.message == b.message;
}
inline bool operator==(const ScriptError::Runtime& a, const ScriptError::Runtime& b) {
  return a.message == b.message;
}
inline bool operator==(const ScriptError::Recursion&, const ScriptError::Recursion&) {
  return true;
}

template <class T>
using SResult = core::Result<T, ScriptError>;

}  // namespace qv7::script
