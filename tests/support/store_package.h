#pragma once
// The package ZRGame as games ship it in System/ZRGame.u: the class
// PersistentStore, which the level load spawns for the game, with its slot
// arrays (Keys, Values) and the natives FindSlot and CreateSlot.

#include <cstdint>
#include <string_view>

#include "support/script_package.h"

namespace qv7::testing {

// PersistentStore is an Actor of the package `engine_package`.
ByteVec persistent_store_package(std::string_view engine_package, std::uint16_t file_version);

}  // namespace qv7::testing
