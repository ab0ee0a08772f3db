#pragma once
// The natives of the game's persistent key store, the object that carries
// values from level to level. Its slots are two parallel Array properties:
// `Keys`, upper-case Str keys sorted by bytes, each once, and `Values`,
// element i belonging to key i. A key element that is not a Str compares
// as the empty text.

#include "world/natives/native_support.h"

namespace qv7::world {

// PersistentStore.FindSlot(key): the index of the key, upper-cased with the
// Unicode rules, searched from the last element to the first; -1 when it is
// not there, when Keys is not an Array, and without an object.
QV7_WORLD_NATIVE(native_store_find_slot);

// PersistentStore.CreateSlot(key): the key's index, inserting it with an
// empty Str value at its sorted place when it is new (Values is first
// brought to the former length of Keys). An existing key changes nothing.
// -1, changing nothing, when either property is not an Array.
QV7_WORLD_NATIVE(native_store_create_slot);

}  // namespace qv7::world
