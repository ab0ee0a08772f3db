#pragma once
// The package reader's error: every failure to read or decode package data.

#include <cstdint>
#include <string>
#include <variant>

#include "core/result.h"

namespace qv7::package {

struct PackageError {
  struct Io {
    std::string path;
    std::string message;  // the operating system's message
  };
  struct Eof {
    std::uint64_t at;  // absolute offset where the failing read began
    std::uint64_t need;
  };
  struct Format {
    std::string message;
  };
  struct MissingPackage {
    std::string name;
  };
  std::variant<Io, Eof, Format, MissingPackage> kind;

  static PackageError io(std::string path, std::string message) {
    return {Io{std::move(path), std::move(message)}};
  }
  static PackageError eof(std::uint64_t at, std::uint64_t need) { return {Eof{at, need}}; }
  static PackageError format(std::string message) { return {Format{std::move(message)}}; }
  static PackageError missing_package(std::string name) {
    return {MissingPackage{std::move(name)}};
  }

  // The text the programs print after "error: ".
  std::string text() const;
  // Io("path", "message"), Eof { at: 5, need: 1 }, Format("..."), MissingPackage("...").
  std::string debug() const;

  bool operator==(const PackageError&) const = default;
};

inline bool operator==(const PackageError::Io& a, const PackageError::Io& b) {
  return a.path == b.path && a.message == b.message;
}
inline bool operator==(const PackageError::Eof& a, const PackageError::Eof& b) {
  return a.at == b.at && a.need == b.need;
}
inline bool operator==(const PackageError::Format& a, const PackageError::Format& b) {
  return a.message == b.message;
}
inline bool operator==(const PackageError::MissingPackage& a,
                       const PackageError::MissingPackage& b) {
  return a.name == b.name;
}

// A Format error, shortened for decoders.
inline core::Err<PackageError> format_error(std::string message) {
  return core::Err{PackageError::format(std::move(message))};
}

template <class T>
using PResult = core::Result<T, PackageError>;

}  // namespace qv7::package
