/*
 * Keeps a script object's two parallel arrays, Keys and Values, usable as a sorted map from text
 * to text. FindSlot only reads; CreateSlot works on local values of both arrays and writes them
 * back together, so a call that stops early leaves the object as it was. Both upper-case the key
 * first, and the slot they return indexes either array.
 */
#include "world/natives/persistent_store.h"

#include <string>
#include <string_view>
#include <vector>

#include "script/native_args.h"
#include "script/unicode_case.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using script::Value;
using script::ValueTag;

constexpr std::int32_t kNoSlot = -1;

std::string store_key(std::span<const Value> args) {
  return script::unicode_upper(script::arg_str(script::native_arg(args, 0)));
}

// char_traits<char> compares as unsigned bytes, so this is the byte order.
std::string_view key_text(const Value& element) {
  return element.is(ValueTag::Str) ? std::string_view(element.as_str()) : std::string_view();
}

}  // namespace

script::NativeResult native_store_find_slot(script::Vm& vm, std::optional<script::ObjId> self,
                                            std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<script::ObjId> store = existing_object(vm, self);
  if (!store) return Value::of_int(kNoSlot);
  const std::string key = store_key(args);
  const Value& keys = property_ref(vm, *store, "Keys");
  if (!keys.is(ValueTag::Array)) return Value::of_int(kNoSlot);
  const std::vector<Value>& elements = keys.as_array();
  // The counter is unsigned, so it is tested before it is lowered and the loop ends cleanly after
  // element 0, or at once for an empty array.
  for (std::size_t i = elements.size(); i-- > 0;) {
    if (key_text(elements[i]) == key) return Value::of_int(static_cast<std::int32_t>(i));
  }
  return Value::of_int(kNoSlot);
}

script::NativeResult native_store_create_slot(script::Vm& vm, std::optional<script::ObjId> self,
                                              std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<script::ObjId> store = existing_object(vm, self);
  if (!store) return Value::of_int(kNoSlot);
  const std::string key = store_key(args);
  Value keys = get_property(vm, *store, "Keys");
  Value values = get_property(vm, *store, "Values");
  if (!keys.is(ValueTag::Array) || !values.is(ValueTag::Array)) return Value::of_int(kNoSlot);

  std::vector<Value>& key_list = keys.as_array_mut();
  // Finds the first element not below the key, which is the key itself or the place to insert it:
  // with "A" and "C" stored, "B" stops at 1 and pushes "C" to 2.
  std::size_t at = 0;
  while (at < key_list.size() && key_text(key_list[at]) < key) ++at;
  // An array never holds more elements than an i32 counts: script arrays
  // are indexed by Int.
  const auto slot = static_cast<std::int32_t>(at);
  if (at < key_list.size() && key_text(key_list[at]) == key) return Value::of_int(slot);

  std::vector<Value>& value_list = values.as_array_mut();
  // Evens out the lengths before the insert, so that `at` is valid in both lists and the pairs
  // stay aligned. With three keys and one value, two empty texts are added; surplus values are cut
  // off.
  value_list.resize(key_list.size(), Value::of_str(std::string()));
  key_list.insert(key_list.begin() + static_cast<std::ptrdiff_t>(at), Value::of_str(key));
  value_list.insert(value_list.begin() + static_cast<std::ptrdiff_t>(at), Value::of_str(std::string()));
  // Comes after both inserts, so that it sees the final sizes before the arrays are stored.
  keys.recharge();
  values.recharge();
  set_property(vm, *store, "Keys", std::move(keys));
  set_property(vm, *store, "Values", std::move(values));
  return Value::of_int(slot);
}

}  // namespace qv7::world
