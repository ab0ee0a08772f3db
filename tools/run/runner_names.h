#pragma once
// How runner reports name class-database entries.

#include <string>

#include "script/property_type.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// The entry's name from the name table; "<bad name>" for a name index
// outside the table or an entry index outside the database.
std::string class_entry_name(const script::Vm& vm, script::EntryIndex entry);

}  // namespace qv7::run
