#pragma once
// AssetCache: one of the loader's maps from AssetKey to a shared value,
// behind a run-time borrow flag. The loader is lent by reference to code that
// may call back into it while decoding, so no lookup or store may overlap a
// store; every access here is one short borrow that ends before it returns,
// and an overlap is a broken invariant that stops the program.
//
// Each cache hashes with keys of its own, drawn when it is made (with the
// loader), so that what one cache's timing gives away says nothing of
// another's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/fatal.h"
#include "core/keyed_hash.h"

namespace qv7::assets {

struct AssetKey;
struct AssetKeyHash;

// Readers count up; a writer holds -1.
class BorrowFlag {
 public:
  class Read {
   public:
    explicit Read(BorrowFlag& flag) : flag_(flag) {
      if (flag_.state_ < 0) core::fatal("asset cache read while it is being written");
      ++flag_.state_;
    }
    ~Read() { --flag_.state_; }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

   private:
    BorrowFlag& flag_;
  };
  class Write {
   public:
    explicit Write(BorrowFlag& flag) : flag_(flag) {
      if (flag_.state_ != 0) core::fatal("asset cache written while it is borrowed");
      flag_.state_ = -1;
    }
    ~Write() { flag_.state_ = 0; }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

   private:
    BorrowFlag& flag_;
  };

 private:
  std::int32_t state_ = 0;
};

template <class V, class Key = AssetKey, class Hash = AssetKeyHash>
class AssetCache {
 public:
  AssetCache() : map_(0, Hash(core::new_hash_keys())) {}

  // The stored value (which may be a remembered null), or none when the key
  // has no entry.
  std::optional<V> find(const Key& key) {
    BorrowFlag::Read borrow(flag_);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  // Inserts or replaces the entry of `key`.
  void store(Key key, V value) {
    BorrowFlag::Write borrow(flag_);
    map_.insert_or_assign(std::move(key), std::move(value));
  }
  std::size_t size() {
    BorrowFlag::Read borrow(flag_);
    return map_.size();
  }
  core::HashKeys hash_keys() const { return map_.hash_function().keys(); }

 private:
  BorrowFlag flag_;
  std::unordered_map<Key, V, Hash> map_;
};

}  // namespace qv7::assets
