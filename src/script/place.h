#pragma once
// Places: where a value lives, for assignments, out-parameters and the
// arguments of foreach loops. `evaluate_lvalue` turns an expression of
// compiled code into a Place; `store_to_place` writes through it and
// `read_place` reads a copy of what it names.
//
//   Place p = QV7_TRY(evaluate_lvalue(vm, *let.place, frame, std::nullopt));
//   Value v = QV7_TRY(evaluate_expression(vm, *let.value, frame, std::nullopt));
//   store_to_place(vm, p, frame, std::move(v));
//
// A place borrows nothing: the storage it names may change between its
// resolution and the store, which then applies its rules to the storage as
// it is at that moment. Unreachable targets are never errors; stores to them
// are dropped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "script/ids.h"
#include "script/ir_node.h"
#include "script/property_type.h"
#include "script/script_error.h"
#include "script/value.h"

namespace qv7::script {

class Vm;
struct CallFrame;

struct PlaceStep {
  enum class Kind : std::uint8_t {
    Member,   // a slot of a storage array, or a member of a Struct
    Element,  // an element of an Array
  };
  Kind kind = Kind::Member;
  std::size_t index = 0;

  friend bool operator==(const PlaceStep&, const PlaceStep&) = default;
};

// The steps from the base outwards. Up to four live inside the place itself;
// longer paths move to the heap.
class PlacePath {
 public:
  static constexpr std::size_t kInlineSteps = 4;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const PlaceStep& operator[](std::size_t i) const { return data()[i]; }
  PlaceStep& operator[](std::size_t i) { return data()[i]; }
  const PlaceStep& back() const { return data()[size_ - 1]; }
  PlaceStep& back() { return data()[size_ - 1]; }
  const PlaceStep* begin() const { return data(); }
  const PlaceStep* end() const { return data() + size_; }

  void push_back(PlaceStep step) {
    if (size_ < kInlineSteps) {
      inline_[size_] = step;
    } else {
      if (size_ == kInlineSteps) heap_.assign(inline_.begin(), inline_.end());
      heap_.push_back(step);
    }
    ++size_;
  }
  void clear() {
    size_ = 0;
    heap_.clear();
  }

 private:
  const PlaceStep* data() const { return size_ > kInlineSteps ? heap_.data() : inline_.data(); }
  PlaceStep* data() { return size_ > kInlineSteps ? heap_.data() : inline_.data(); }

  std::array<PlaceStep, kInlineSteps> inline_{};
  std::vector<PlaceStep> heap_;
  std::size_t size_ = 0;
};

struct Place {
  // A value held by the place itself (a result that is not assignable, or
  // Empty for a target that did not resolve). Stores through it do nothing.
  struct Temp {
    Value value;
  };
  // The running function's locals.
  struct Local {};
  // The property values of one object.
  struct Instance {
    ObjId object;
  };
  // The default values of one class entry.
  struct Default {
    EntryIndex entry = 0;
  };
  std::variant<Temp, Local, Instance, Default> base;
  // Empty for Temp; begins with a Member step (the property's slot) for the
  // other bases.
  PlacePath path;

  static Place temp(Value value) { return Place{Temp{std::move(value)}, {}}; }
};

// The place an expression names. `context` replaces the frame's object for
// property and default accesses (set while resolving the member part of a
// context expression). Fails only when a sub-expression fails.
SResult<Place> evaluate_lvalue(Vm& vm, const IrNode& node, CallFrame& frame,
                               std::optional<ObjId> context);

// Writes `value` through the place, unconverted; an unreachable target drops
// it. Never fails.
void store_to_place(Vm& vm, const Place& place, CallFrame& frame, Value value);

// A copy of the value the place names; Empty when any step does not fit.
Value read_place(Vm& vm, const Place& place, const CallFrame& frame);

// The zero of the value's shape: 0, false, None, "", no object, an empty
// array, and a struct of the zeros of its members.
Value zero_value_like(const Value& model);

}  // namespace qv7::script
