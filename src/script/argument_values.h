#pragma once
// ArgumentValues: the argument buffer of one call made from script code.
// Not for use outside the interpreter.

#include <cstddef>
#include <memory>
#include <new>
#include <span>

#include "script/value.h"

namespace qv7::script {

// The argument values of one call. Most calls take a handful of arguments,
// which live in the buffer itself (only as many as the call has are
// constructed); longer lists go to the heap.
class ArgumentValues {
 public:
  static constexpr std::size_t kInline = 6;

  explicit ArgumentValues(std::size_t count) : count_(count) {
    if (count > kInline) {
      heap_ = std::make_unique<Value[]>(count);
      data_ = heap_.get();
    } else {
      data_ = std::launder(reinterpret_cast<Value*>(storage_));
      for (std::size_t i = 0; i < count; ++i) new (&data_[i]) Value();
    }
  }
  ~ArgumentValues() {
    if (count_ <= kInline) {
      for (std::size_t i = 0; i < count_; ++i) data_[i].~Value();
    }
  }
  ArgumentValues(const ArgumentValues&) = delete;
  ArgumentValues& operator=(const ArgumentValues&) = delete;

  std::span<Value> span() { return {data_, count_}; }
  Value& operator[](std::size_t i) { return data_[i]; }

 private:
  alignas(Value) unsigned char storage_[kInline * sizeof(Value)];
  // A unique_ptr rather than a vector: its destructor, run after every
  // call, is a single test when the arguments fit the buffer.
  std::unique_ptr<Value[]> heap_;
  Value* data_ = nullptr;
  std::size_t count_;
};

}  // namespace qv7::script
