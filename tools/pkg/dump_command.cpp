/*
 * Prints one object as far as the package reader understands it. cmd_dump finds the export, writes
 * its class chain and entry, decodes it, then prints in turn the state frame if there is one, the
 * tagged properties, the body and the undecoded rest. Classes and functions have printers of their
 * own here; other bodies go through object_data_pretty.
 */
#include "pkg/dump_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "package/object.h"
#include "pkg/exit_codes.h"
#include "pkg/game_object.h"
#include "pkg/hex_text.h"
#include "pkg/object_debug.h"

namespace qv7::pkg {
namespace {

namespace pk = package;

// A default value shows at most this many of its bytes.
constexpr std::size_t kDefaultBytesShown = 12;
// The undecoded rest shows at most this many bytes, this many a row.
constexpr std::size_t kRemainderBytesShown = 256;
constexpr std::size_t kRemainderRowBytes = 16;

std::string bool_suffix(bool value) { return fmt::format(" = {}", value); }

// Shows sizes rather than contents, except for booleans, whose value sits in the tag itself: such
// a line ends in " = true" or " = false".
void print_properties(const pk::Package& p, const std::vector<pk::Tag>& tags, std::ostream& out) {
  for (const pk::Tag& tag : tags) {
    const std::string struct_part =
        tag.struct_name ? fmt::format(" ({})", pk::name_text(p, *tag.struct_name)) : std::string();
    const std::string suffix = tag.ty == pk::TagType::Bool ? bool_suffix(tag.bool_value) : "";
    out << fmt::format("  {}[{}] {}{} {} bytes{}\n", pk::name_text(p, tag.name), tag.array_index,
                       pk::tag_type_name(tag.ty), struct_part, tag.data.size(), suffix);
  }
}

// "[0a, 00, ff]": the first bytes of a default value.
std::string bytes_list(const std::vector<std::uint8_t>& data) {
  // Nothing marks a cut list; the byte count that print_class puts before it tells. A default of
  // 40 bytes reads "40 bytes" and then shows 12 values.
  const std::size_t shown = std::min(data.size(), kDefaultBytesShown);
  std::string text = "[";
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ", ";
    fmt::format_to(std::back_inserter(text), "{:02x}", data[i]);
  }
  return text + "]";
}

void print_class(const pk::Package& p, const pk::object_data::Class& c, std::ostream& out) {
  out << fmt::format("class flags {:#010x}, script {} bytes, {} defaults\n", c.class_.class_flags,
                     c.structure.script_size, c.defaults.size());
  for (const pk::OwnedTag& tag : c.defaults) {
    const std::string suffix = tag.ty == pk::TagType::Bool
                                   ? bool_suffix(tag.bool_value)
                                   : fmt::format(" {}", bytes_list(tag.data));
    out << fmt::format("  default {}[{}] {} {} bytes{}\n", pk::name_text(p, tag.name),
                       tag.array_index, pk::tag_type_name(tag.ty), tag.data.size(), suffix);
  }
}

void print_function(const pk::object_data::Function& f, std::ostream& out) {
  out << fmt::format("function native={} flags={:#010x} script {} bytes\n", f.function.native_index,
                     f.function.function_flags, f.structure.script_size);
  // Only the top-level tokens are walked here; how their arguments appear is up to token_debug.
  for (const pk::Token& token : f.structure.script) out << "  " << token_debug(token) << '\n';
}

void print_remainder(pk::Bytes rest, std::ostream& out) {
  if (rest.empty()) return;
  out << fmt::format("{} undecoded bytes:\n", rest.size());
  // The heading gives the full size, the rows at most the first 256 bytes. With 40 bytes the rows
  // start at 0000, 0010 and 0020, the last holding 8. Row numbers count from the start of the
  // rest, not of the file.
  const std::size_t shown = std::min(rest.size(), kRemainderBytesShown);
  for (std::size_t row = 0; row < shown; row += kRemainderRowBytes) {
    const std::size_t end = std::min(shown, row + kRemainderRowBytes);
    out << fmt::format("  {:04x}: {}\n", row, hex_bytes(rest.subspan(row, end - row)));
  }
}

}  // namespace

CommandResult cmd_dump(const std::string& folder, const std::string& package_name,
                       const std::string& path, std::ostream& out, std::ostream& err) {
  QV7_TRY(GameObject found, find_game_object(folder, package_name, path, err));
  // `p` and `entry` refer to the package that `found` holds, so `found` must outlive them.
  const pk::Package& p = *found.package;
  const std::size_t index = found.export_index;
  const pk::ExportEntry& entry = p.exports[index];

  const pk::ClassChain chain = pk::class_of_export(found.set, p, index);
  out << fmt::format("class chain: {}\n", fmt::join(*chain, " > "));
  out << fmt::format("flags {:#010x}, {} bytes at {:#x}\n", entry.object_flags,
                     static_cast<std::uint64_t>(entry.serial_size),
                     static_cast<std::uint64_t>(entry.serial_offset));

  // The lines above are already written, so when decoding fails `out` still holds the class chain
  // and the entry, with nothing about the body after them.
  auto decoded = pk::decode_export(p, index, *chain);
  if (!decoded.ok()) return core::Err{decoded.error().text()};
  const pk::DecodedExport& d = *decoded;

  out << fmt::format("read as {}\n", d.class_name);
  if (d.frame) out << fmt::format("state frame: {}\n", state_frame_debug(*d.frame));
  print_properties(p, d.properties, out);
  if (const auto* c = std::get_if<pk::object_data::Class>(&d.body)) {
    print_class(p, *c, out);
  } else if (const auto* f = std::get_if<pk::object_data::Function>(&d.body)) {
    print_function(*f, out);
  } else {
    out << object_data_pretty(d.body) << '\n';
  }
  print_remainder(d.rest, out);
  return kExitOk;
}

}  // namespace qv7::pkg
