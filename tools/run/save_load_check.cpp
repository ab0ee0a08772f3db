#include "run/save_load_check.h"

namespace qv7::run {

void save_load_check(script::Vm&, std::string_view, std::ostream&) {}

}  // namespace qv7::run
