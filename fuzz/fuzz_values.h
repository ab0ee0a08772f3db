#pragma once
// Reading fuzz input as script values: a byte reader that gives zeros past
// the end, and a decoder of any kind of Value (nested structs and arrays
// included) whose object references name only objects of the Vm's table.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "script/value.h"
#include "script/vm.h"

namespace qv7::fuzzing {

inline constexpr std::size_t kMaxFuzzTextBytes = 24;
inline constexpr int kMaxFuzzValueDepth = 2;

class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T>
  T raw() {
    T out{};
    std::uint8_t bytes[sizeof(T)] = {};
    for (std::uint8_t& b : bytes) b = byte();
    std::memcpy(&out, bytes, sizeof(T));
    return out;
  }
  std::string text() {
    const std::size_t length = byte() % (kMaxFuzzTextBytes + 1);
    std::string out;
    for (std::size_t i = 0; i < length && !done(); ++i) out.push_back(static_cast<char>(byte()));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// An object id: one of the world's objects by index. Script values never
// name an id outside the object table: the runtime makes Object values only
// for objects it has.
inline script::ObjId object_id(script::Vm& vm, InputReader& in) {
  return script::ObjId{static_cast<std::uint32_t>(in.byte() % vm.db.objects.size())};
}

inline script::Value decode_value(script::Vm& vm, InputReader& in, int depth) {
  using script::Value;
  switch (in.byte() % 11) {
    case 0: return Value();
    case 1: return Value::of_byte(in.byte());
    case 2: return Value::of_int(in.raw<std::int32_t>());
    case 3: return Value::of_bool(in.byte() & 1);
    case 4: return Value::of_float(in.raw<float>());
    case 5: return Value::of_name(script::Name{in.byte() % static_cast<std::uint32_t>(vm.db.names.size())});
    case 6: return Value::of_str(in.text());
    case 7:
      if (in.byte() & 1) return Value::none_object();
      return Value::of_object(object_id(vm, in));
    case 8:
    case 9: {
      const bool is_struct = depth < kMaxFuzzValueDepth && (in.byte() & 1);
      std::vector<Value> members;
      const std::size_t count = in.byte() % 5;
      for (std::size_t i = 0; i < count && depth < kMaxFuzzValueDepth; ++i) {
        members.push_back(decode_value(vm, in, depth + 1));
      }
      return is_struct ? Value::of_struct(std::move(members)) : Value::of_array(std::move(members));
    }
    default: return Value::of_delegate(object_id(vm, in), script::kNoneName);
  }
}

}  // namespace qv7::fuzzing
