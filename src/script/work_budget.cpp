// The sizes new work meters take: one setting for the process, as the
// memory budget is.

#include "script/work_budget.h"

#include <utility>

namespace qv7::script {

namespace work_meter_detail {
WorkMeterSizes sizes;
}  // namespace work_meter_detail

WorkMeterSizes set_work_meter_sizes(WorkMeterSizes sizes) {
  return std::exchange(work_meter_detail::sizes, sizes);
}

}  // namespace qv7::script
