#pragma once
// Export decoding: one export's serialized bytes turned into its optional
// state frame, its leading tagged property list and a body chosen by its
// class. Script objects (classes, states, functions, structs, enums, consts,
// properties, text buffers) are decoded whole; native-data objects (textures,
// meshes, sounds, levels...) stop after their property list and hand the
// remaining bytes to the asset decoders.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "package/package.h"
#include "package/props.h"
#include "package/records.h"

namespace qv7::package {

namespace object_data {
struct Class {
  StructData structure;
  StateData state;
  ClassData class_;
  std::vector<OwnedTag> defaults;  // the class's default property values
};
struct State {
  StructData structure;
  StateData state;
};
struct Function {
  StructData structure;
  FunctionData function;
};
struct Struct {
  StructData structure;
  std::vector<OwnedTag> defaults;  // always empty: bytes after a struct stay in `rest`
};
struct Enum {
  FieldData field;
  std::vector<std::int32_t> names;  // name indices, unchecked
};
struct Const {
  FieldData field;
  std::string value;
};
struct Property {
  PropertyData property;
};
struct TextBuffer {
  std::uint32_t pos = 0;
  std::uint32_t top = 0;
  std::string text;
};
struct Plain {};
// An object marked deleted whose bytes end in a second, complete tag list.
struct Deleted {
  std::vector<OwnedTag> extra;
};
// A native-data object: its bytes after the property list are in `rest`.
struct Unparsed {};
}  // namespace object_data

using ObjectData =
    std::variant<object_data::Class, object_data::State, object_data::Function,
                 object_data::Struct, object_data::Enum, object_data::Const,
                 object_data::Property, object_data::TextBuffer, object_data::Plain,
                 object_data::Deleted, object_data::Unparsed>;

struct DecodedExport {
  std::vector<Tag> properties;  // empty for classes, whose list comes last as `defaults`
  ObjectData body;
  std::optional<StateFrame> frame;
  std::string class_name;  // the table's spelling of the class that chose the body
  Bytes rest;              // the export's bytes after the decoded part
  std::uint64_t rest_offset = 0;  // file offset of rest[0]
};

// Which table a class name was found in.
enum class BodyClassKind { Object, NativeData };

struct BodyClass {
  std::string_view name;  // as the table spells it; "Object" when nothing matched
  BodyClassKind kind = BodyClassKind::Object;
};

// The first entry of the class chain that either class table knows.
BodyClass choose_body_class(std::span<const std::string> class_chain);

// Decodes export `export_index` (below the export count: the caller's
// promise) given its class chain, nearest class first.
PResult<DecodedExport> decode_export(const Package& package, std::size_t export_index,
                                     std::span<const std::string> class_chain);

}  // namespace qv7::package
