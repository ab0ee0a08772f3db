#include "world/settings/classdefaults_section.h"

namespace qv7::world {

void apply_classdefaults_section(script::Vm&) {}

}  // namespace qv7::world
