#pragma once
// The maps that hold natives by key. A key is a function's full name
// ("Actor.Spawn") with the ASCII letters A to Z lower-cased, so lookups
// ignore letter case; keys are lower-cased once, when they are inserted.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/native_fn.h"

namespace qv7::script {

template <class Handler>
using NativeMap = std::unordered_map<std::string, Handler>;

using PlainNativeMap = NativeMap<NativeFn>;
using IteratorNativeMap = NativeMap<IteratorNativeFn>;

// The key of a full name: ASCII letters lower-cased, every other byte kept.
std::string native_key(std::string_view full_name);

// Inserts the handler under `key` (already lower-cased). A key already
// present keeps its place and gets the new handler; the earlier one is
// returned.
template <class Handler>
std::optional<Handler> native_map_insert(NativeMap<Handler>& map, std::string key,
                                         Handler handler) {
  auto [it, inserted] = map.try_emplace(std::move(key), handler);
  if (inserted) return std::nullopt;
  const Handler earlier = it->second;
  it->second = handler;
  return earlier;
}

// Inserts every pair with its name lower-cased, in list order.
void build_native_name_map(std::span<const NativeEntry> entries, PlainNativeMap& map);

// The core natives of the root class, keyed by lower-cased full name.
PlainNativeMap object_natives();

}  // namespace qv7::script
