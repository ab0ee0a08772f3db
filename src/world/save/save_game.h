#pragma once
// The records of one save game, in memory and in its slot file
// (world/save/save_format.h holds the byte form). Texts are UTF-8; floats
// compare as numbers, so a round trip is checked on the bytes where NaNs
// may occur.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "world/lib/timer.h"

namespace qv7::world {

// Where a saved object reference points. The numbers are the file's
// sub-tags.
enum class SavedRefKind : std::uint8_t {
  None = 0,        // no object
  Actor = 1,       // a live actor of the save, by name
  Package = 2,     // an object loaded from a package: package name, export index
  Unsaveable = 3,  // an object the save does not hold
  Saved = 4,       // a saved non-actor object, by ordinal
};
inline constexpr std::uint8_t kSavedRefKindMax = 4;

struct SavedObjectRef {
  SavedRefKind kind = SavedRefKind::None;
  std::string name;          // Actor: the actor's name; Package: the package name
  std::uint32_t number = 0;  // Package: the export index; Saved: the ordinal

  static SavedObjectRef none() { return {}; }
  static SavedObjectRef unsaveable() { return {SavedRefKind::Unsaveable, {}, 0}; }
  static SavedObjectRef actor(std::string name) {
    return {SavedRefKind::Actor, std::move(name), 0};
  }
  static SavedObjectRef package(std::string name, std::uint32_t export_index) {
    return {SavedRefKind::Package, std::move(name), export_index};
  }
  static SavedObjectRef saved(std::uint32_t ordinal) { return {SavedRefKind::Saved, {}, ordinal}; }

  friend bool operator==(const SavedObjectRef&, const SavedObjectRef&) = default;
};

struct SavedValue;
using SavedValueList = std::vector<SavedValue>;

// The payloads that share a C++ type with another tag get their own type,
// so the variant index is the file's tag.
struct SavedName {
  std::string text;
  friend bool operator==(const SavedName&, const SavedName&) = default;
};
struct SavedStruct {
  SavedValueList members;
  friend bool operator==(const SavedStruct&, const SavedStruct&) = default;
};
struct SavedArray {
  SavedValueList elements;
  friend bool operator==(const SavedArray&, const SavedArray&) = default;
};
struct SavedDelegate {
  SavedObjectRef object;
  std::string function;
  friend bool operator==(const SavedDelegate&, const SavedDelegate&) = default;
};

// A saved script value; the variant index is the script value's tag
// (Empty 0, Byte 1, Int 2, Bool 3, Float 4, Name 5, Str 6, Object 7,
// Struct 8, Array 9, Delegate 10).
struct SavedValue {
  using Payload = std::variant<std::monostate, std::uint8_t, std::int32_t, bool, float, SavedName,
                               std::string, SavedObjectRef, SavedStruct, SavedArray, SavedDelegate>;
  Payload payload;

  std::uint8_t tag() const { return static_cast<std::uint8_t>(payload.index()); }
  friend bool operator==(const SavedValue&, const SavedValue&) = default;
};
inline constexpr std::uint8_t kSavedValueTagMax = 10;

struct SavedAnim {
  std::string name;  // the sequence on channel 0
  float frame = 0.0f;
  float rate = 0.0f;
  bool looping = false;
  friend bool operator==(const SavedAnim&, const SavedAnim&) = default;
};

// Suspended state code: the code entry's name and the statement it resumes at.
struct SavedStateCode {
  std::string entry;
  std::uint32_t statement = 0;
  friend bool operator==(const SavedStateCode&, const SavedStateCode&) = default;
};

struct SavedActor {
  std::string name;
  std::string class_name;
  SavedValueList values;  // every value slot, slot 0 first
  std::optional<std::string> state;
  std::optional<SavedStateCode> state_code;
  std::optional<float> sleep;  // seconds left of a Sleep wait
  std::optional<Timer> timer;
  std::optional<SavedAnim> anim;
  friend bool operator==(const SavedActor&, const SavedActor&) = default;
};

struct SavedObject {
  std::string class_name;  // empty for an object without a class
  SavedValueList values;
  friend bool operator==(const SavedObject&, const SavedObject&) = default;
};

struct SaveGame {
  std::string map_name;
  float clock = 0.0f;
  std::uint32_t spawn_counter = 0;
  std::string player_name;  // empty: no player
  SavedValueList world_info_values;
  std::vector<SavedActor> actors;
  std::vector<SavedObject> objects;  // ordinal order; none in version 1 files
  friend bool operator==(const SaveGame&, const SaveGame&) = default;
};

}  // namespace qv7::world
