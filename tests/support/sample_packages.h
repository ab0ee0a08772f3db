#pragma once
// Ready-made builder packages shared by tests, fuzz seeds, benchmarks and the
// sample-package generator.

#include <cstddef>

#include "support/package_builder.h"

namespace qv7::testing {

// A small texture-style package: names with flags (one in UTF-16), imports of
// Core and Engine classes, a group holding a texture and a palette with
// property lists of several tag types, a class export and an empty export.
PackageBuilder sample_package_builder();
BuiltPackage sample_package();

// A package whose only export body is a property list holding one tag of
// every type, size code and array-index form.
BuiltPackage every_tag_package();

// A package with `name_count` names and `export_count` exports (each with a
// small property list), for benchmarks.
BuiltPackage large_package(std::size_t name_count, std::size_t export_count);

}  // namespace qv7::testing
