/*
 * Takes a text, a vector or a rotator out of a Value, falling back to an empty or zero result when
 * the variant does not fit.
 */
#include "script/value_readers.h"

namespace qv7::script {
namespace {

// The three components a vector or rotator reading takes from a struct.
constexpr std::size_t kVectorComponents = 3;

}  // namespace

const std::string& arg_str(const Value& v) {
  // The result is a reference, so the fallback needs static storage; a local string would dangle.
  static const std::string kEmpty;
  return v.is(ValueTag::Str) ? v.as_str() : kEmpty;
}

Vector3 arg_vector_by_members(const Value& v) {
  if (!v.is(ValueTag::Struct)) return {};
  float parts[kVectorComponents] = {0.0f, 0.0f, 0.0f};
  // Two members fill parts 0 and 1 and leave part 2 at zero; of five members, the last two are
  // ignored.
  const std::size_t n = v.member_count() < kVectorComponents ? v.member_count() : kVectorComponents;
  for (std::size_t i = 0; i < n; ++i) {
    parts[i] = v.visit_member(i, [](const Value& m) { return arg_float(m); });
  }
  return {parts[0], parts[1], parts[2]};
}

Rotator arg_rotator(const Value& v) {
  if (!v.is(ValueTag::Struct)) return {};
  std::int32_t parts[kVectorComponents] = {0, 0, 0};
  const std::size_t n = v.member_count() < kVectorComponents ? v.member_count() : kVectorComponents;
  for (std::size_t i = 0; i < n; ++i) {
    parts[i] = v.visit_member(i, [](const Value& m) { return arg_int(m); });
  }
  return {parts[0], parts[1], parts[2]};
}

}  // namespace qv7::script
