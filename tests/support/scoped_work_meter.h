#pragma once
// ScopedWorkMeter: the work meters made while it lives hold `top` units and
// get `refill` back each tick, and the process's sizes are put back
// afterwards, so that hostile scripts meet the meter after the work of one
// call's budget instead of five.

#include "script/work_budget.h"

namespace qv7::testing {

class ScopedWorkMeter {
 public:
  explicit ScopedWorkMeter(script::WorkMeterSizes sizes) : old_(script::set_work_meter_sizes(sizes)) {}
  ~ScopedWorkMeter() { script::set_work_meter_sizes(old_); }
  ScopedWorkMeter(const ScopedWorkMeter&) = delete;
  ScopedWorkMeter& operator=(const ScopedWorkMeter&) = delete;

 private:
  script::WorkMeterSizes old_;
};

}  // namespace qv7::testing
