#pragma once
// Reads several properties of one object by slot with one fetch of its
// value list: the passes that read a handful of properties of every actor
// every tick use it in place of one property_slot_ref per property. Each
// read means exactly what property_slot_ref reads (Empty when the slot is
// not found, the object holds no values, or the slot lies past them).
//
// A reader points into the object table: make it, read, and drop it before
// any script code runs.

#include <vector>

#include "core/vec3.h"
#include "script/object_table.h"
#include "script/value.h"
#include "world/lib/property_access.h"
#include "world/lib/property_slot.h"

namespace qv7::world {

class SlotReader {
  // What a missing property reads as. Built before main and never changed.
  static inline const script::Value kEmpty{};

 public:
  // The list's start and length are taken once: nothing changes them while
  // the reader is used.
  explicit SlotReader(const script::ScriptObject& object) {
    if (const std::vector<script::Value>* values = object.live_values()) {
      values_ = values->data();
      size_ = values->size();
    }
  }

  const script::Value& operator[](PropertySlot slot) const {
    if (!slot.found || slot.slot >= size_) return kEmpty;
    return values_[static_cast<std::size_t>(slot.slot)];
  }

  // read_vector_property's reading.
  core::Vec3 vector(PropertySlot slot) const { return read_vector_value((*this)[slot]); }

 private:
  const script::Value* values_ = nullptr;
  std::size_t size_ = 0;  // 0 for an object that holds no values
};

}  // namespace qv7::world
