#pragma once
// The state of one running compiled body: its locals (parameters, return
// value and local variables, by slot: a window on the Vm's locals stack),
// its active foreach loops, its object and the value of its latest switch
// statement.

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

// A frame's active foreach loops, latest last. Held apart from the frame,
// made on the first loop: most bodies have none, and a frame is made on
// every call.
class IteratorStack {
 public:
  bool empty() const { return !list_ || list_->empty(); }
  IteratorRecord& back() { return list_->back(); }
  void push_back(IteratorRecord record) {
    if (!list_) list_ = std::make_unique<std::vector<IteratorRecord>>();
    list_->push_back(std::move(record));
  }
  void pop_back() { list_->pop_back(); }

 private:
  std::unique_ptr<std::vector<IteratorRecord>> list_;
};

struct CallFrame {
  FrameLocals locals;
  IteratorStack iterators;
  std::optional<ObjId> self_object;
  // Held apart from the frame: most bodies have no switch, and a frame small
  // enough to be cleared with a few plain stores is made on every call.
  std::unique_ptr<Value> switch_value;
  EntryIndex function = 0;
};

}  // namespace qv7::script
