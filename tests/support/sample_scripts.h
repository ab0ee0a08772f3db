#pragma once
// A ready-made script package holding every script body kind (class with
// defaults, struct, enum, const, properties of all fifteen kinds, native and
// scripted functions, an automatic state with a label table, a text buffer,
// a deleted object) and bytecode using most token forms. Shared by tests,
// fuzz seeds and benchmarks.

#include "support/package_builder.h"

namespace qv7::testing {

BuiltPackage script_sample_package();

}  // namespace qv7::testing
