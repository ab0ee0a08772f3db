#pragma once
// Shorthands for the tagged properties of the demo game's objects, each
// interning its names in the package being written.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "support/script_package.h"
#include "support/tag_writer.h"

namespace qv7::testing::demo {

ByteVec ref_bytes(ObjRef ref);

TagSpec byte_tag(ScriptPackageWriter& w, std::string_view name, std::uint8_t value);
TagSpec int_tag(ScriptPackageWriter& w, std::string_view name, std::int32_t value);
TagSpec float_tag(ScriptPackageWriter& w, std::string_view name, float value);
TagSpec bool_tag(ScriptPackageWriter& w, std::string_view name, bool value);
TagSpec object_tag(ScriptPackageWriter& w, std::string_view name, ObjRef value);
TagSpec name_tag(ScriptPackageWriter& w, std::string_view name, std::string_view value);
TagSpec str_tag(ScriptPackageWriter& w, std::string_view name, std::string_view value);
// Struct tags of the root class's Vector and Rotator.
TagSpec vector_tag(ScriptPackageWriter& w, std::string_view name, float x, float y, float z);
TagSpec rotator_tag(ScriptPackageWriter& w, std::string_view name, std::int32_t pitch,
                    std::int32_t yaw, std::int32_t roll);
// An RGBA colour, and its tag: a Color struct keeps its bytes as the
// package declares it, B, G, R, A; `index` for an element of a static array.
struct TagColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
TagSpec color_tag(ScriptPackageWriter& w, std::string_view name, TagColor c,
                  std::optional<std::uint32_t> index = std::nullopt);
// `tag` as element `index` of a static array.
TagSpec indexed(TagSpec tag, std::uint32_t index);
// A Vector tag of a point kept as three floats.
TagSpec vector_at(ScriptPackageWriter& w, std::string_view name, const std::array<float, 3>& at);
// An array tag of object references.
TagSpec object_array_tag(ScriptPackageWriter& w, std::string_view name, const std::vector<ObjRef>& refs);

// Gives export `ref` (added with its property list as body) native data
// written after that list; `base` is the absolute file offset of `out`'s
// byte 0, for the lazy arrays that store file offsets.
void append_native(ScriptPackageWriter& w, ObjRef ref,
                   std::function<void(ByteWriter& out, std::uint64_t base)> native);

}  // namespace qv7::testing::demo
