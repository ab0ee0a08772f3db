#pragma once
// The natives of the root script class that the runtime answers itself: the
// operators and functions of numbers, truth values, texts, names, vectors
// and rotators. They are pure functions of their arguments except where a
// comment says otherwise (random draws, the script log), never fail and read
// arguments of any kind through the arg_* readers.

#include <span>

#include "script/native_fn.h"

namespace qv7::script {

// Every core native, in the fixed order in which the runtime registers them.
std::span<const NativeEntry> core_native_table();

// The four families that make up the table, each in table order.
std::span<const NativeEntry> number_natives();
std::span<const NativeEntry> text_natives();
// Object.IsA and Object.ClassIsChildOf, which read the class database.
std::span<const NativeEntry> class_natives();
std::span<const NativeEntry> vector_natives();

// `target = target $ tail` as the join native computes it (an argument that
// is not a Str reads as the empty text; past the joined-text limit the same
// error, and the target unchanged), with the target's text grown in place
// rather than copied: what the executor runs for that assignment while the
// join's handler is the core one. `tail` may be the target itself.
SResult<void> append_joined_text(Vm& vm, Value& target, const Value& tail);

}  // namespace qv7::script
