#pragma once
// A map from a dense index (an object id, a class entry) to a value, kept in
// pages of 64 slots that are allocated the first time one of their indices is
// stored. A lookup is a shift, a bit test and an index: no hashing and no
// node to chase, for the tables the tick reads once per actor. Memory grows
// with the pages that hold entries, plus one pointer per 64 indices up to
// the largest index stored, so it suits keys that index a table the program
// owns (ObjId, EntryIndex), never numbers from outside.
//
//   core::PagedMap<script::ObjId, TouchShape> shapes;
//   shapes[actor] = shape;
//   if (const TouchShape* s = shapes.find(actor)) ...

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fatal.h"

namespace qv7::core {

// Key is an unsigned 32-bit integer or a struct whose `index` member is one.
// T must be default-constructible; an erased slot holds T{} again.
template <class Key, class T>
class PagedMap {
 public:
  const T* find(Key key) const {
    const std::uint32_t i = index_of(key);
    const std::size_t page = i / kPageSlots;
    if (page >= pages_.size() || !pages_[page]) return nullptr;
    const Page& p = *pages_[page];
    const std::uint32_t slot = i % kPageSlots;
    return (p.present >> slot & 1u) != 0 ? &p.values[slot] : nullptr;
  }
  T* find(Key key) { return const_cast<T*>(std::as_const(*this).find(key)); }

  bool contains(Key key) const { return find(key) != nullptr; }

  // The value of a key that must be present (a broken invariant otherwise).
  const T& at(Key key) const {
    if (const T* value = find(key)) return *value;
    fatal("PagedMap::at: no entry for the key");
  }
  T& at(Key key) { return const_cast<T&>(std::as_const(*this).at(key)); }

  // The key's value, made T{} when absent.
  T& operator[](Key key) {
    const std::uint32_t i = index_of(key);
    const std::size_t page = i / kPageSlots;
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (!pages_[page]) pages_[page] = std::make_unique<Page>();
    Page& p = *pages_[page];
    const std::uint32_t slot = i % kPageSlots;
    const std::uint64_t bit = std::uint64_t{1} << slot;
    if ((p.present & bit) == 0) {
      p.present |= bit;
      ++size_;
    }
    return p.values[slot];
  }

  // Whether the key had an entry.
  bool erase(Key key) {
    T* value = find(key);
    if (value == nullptr) return false;
    const std::uint32_t i = index_of(key);
    Page& p = *pages_[i / kPageSlots];
    p.present &= ~(std::uint64_t{1} << (i % kPageSlots));
    *value = T{};
    --size_;
    return true;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    pages_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::uint32_t kPageSlots = 64;
  struct Page {
    std::array<T, kPageSlots> values{};
    std::uint64_t present = 0;  // bit i: values[i] holds an entry
  };

  static std::uint32_t index_of(Key key) {
    if constexpr (std::is_integral_v<Key>) {
      static_assert(std::is_same_v<Key, std::uint32_t>);
      return key;
    } else {
      return key.index;
    }
  }

  std::vector<std::unique_ptr<Page>> pages_;
  std::size_t size_ = 0;
};

}  // namespace qv7::core
