#pragma once
// The state of one running compiled body: its locals (parameters, return
// value and local variables, by slot: a window on the Vm's locals stack),
// its active foreach loops and the value of its latest switch statement,
// and its object.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "script/ids.h"
#include "script/locals_stack.h"
#include "script/memory_budget.h"
#include "script/place.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::script {

// One active foreach loop.
struct IteratorRecord {
  // Everything the iterator native returned: one row per iteration, one value
  // per argument position.
  std::vector<std::vector<Value>> results;
  // The assignable arguments of the call, with their positions.
  std::vector<std::pair<std::size_t, Place>> places;
  std::size_t position = 0;      // the current iteration
  StatementIndex loop_start = 0; // where each further iteration begins
  // What the rows' lists take (their values charge for themselves): a
  // loop over every actor, open in each of a few hundred nested calls,
  // holds a great many of them.
  ScriptMemoryCharge rows_charge;
};

// What a few bodies keep beyond their locals: their active foreach loops,
// latest last, and the value of their latest switch statement. Held apart
// from the frame and made on first use: most bodies have neither, and a
// frame is made on every call, so that making and closing one tests a
// single pointer.
class FrameExtras {
 public:
  bool iterators_empty() const { return !held_ || held_->iterators.empty(); }
  IteratorRecord& last_iterator() { return held_->iterators.back(); }
  void push_iterator(IteratorRecord record) { held().iterators.push_back(std::move(record)); }
  void pop_iterator() { held_->iterators.pop_back(); }

  // Empty before the body's first switch statement.
  const Value& switch_value() const { return held_ ? held_->switch_value : kNoSwitchValue; }
  void set_switch_value(Value value) { held().switch_value = std::move(value); }

 private:
  struct Held {
    std::vector<IteratorRecord> iterators;
    Value switch_value;
  };
  Held& held() {
    if (!held_) held_ = std::make_unique<Held>();
    return *held_;
  }

  static inline const Value kNoSwitchValue;
  std::unique_ptr<Held> held_;
};

struct CallFrame {
  FrameLocals locals;
  FrameExtras extras;
  std::optional<ObjId> self_object;
  EntryIndex function = 0;
};

}  // namespace qv7::script
