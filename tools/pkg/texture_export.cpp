#include "pkg/texture_export.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "assets/mip_rgba8.h"
#include "assets/native_records.h"
#include "assets/texture_mips.h"
#include "core/output_path.h"
#include "core/png_writer.h"
#include "core/text.h"
#include "package/game_files.h"
#include "package/props.h"
#include "pkg/exit_codes.h"
#include "pkg/export_access.h"
#include "pkg/output_files.h"
#include "pkg/safe_file_name.h"

namespace qv7::pkg {
namespace {

using assets::TextureFormat;


// Only these layouts hold a plain mip list at the start of their native data
// that is worth an image; cube maps and the water textures are passed over.
constexpr std::array<std::string_view, 5> kExportedLayouts = {"Texture", "WetTexture", "IceTexture",
                                                              "FireTexture", "MovieTexture"};

constexpr std::array<std::string_view, 12> kFormatNames = {"P8",   "Rgba7", "Rgb16",  "Dxt1",
                                                           "Rgb8", "Rgba8", "NoData", "Dxt3",
                                                           "Dxt5", "L8",    "G16",    "Rrrgggbbb"};

bool is_exported_layout(std::string_view layout) {
  for (std::string_view name : kExportedLayouts) {
    if (layout == name) return true;
  }
  return false;
}

// The "Format" byte; a missing or empty property means P8.
std::uint8_t format_byte(const package::Package& pkg, const package::DecodedExport& decoded) {
  const package::Tag* tag = package::find_tag(pkg, decoded.properties, "Format", 0);
  if (!tag || tag->data.empty()) return 0;
  return tag->data[0];
}

// The colours of the palette export that "Palette" names in this package.
// Anything that does not lead to one means no palette, without a message.
std::optional<std::vector<assets::Color>> find_palette(package::PackageSet& set,
                                                       const package::Package& pkg,
                                                       const package::DecodedExport& texture) {
  const package::Tag* tag = package::find_tag(pkg, texture.properties, "Palette", 0);
  if (!tag) return std::nullopt;
  const std::optional<package::ObjRef> ref = package::tag_object_ref(*tag);
  if (!ref || *ref <= 0) return std::nullopt;
  const auto index = static_cast<std::size_t>(*ref - 1);
  if (index >= pkg.exports.size()) return std::nullopt;
  auto palette = decode_with_chain(set, pkg, index);
  if (!palette.ok()) return std::nullopt;
  package::Reader reader = native_reader(*palette);
  auto colors = assets::read_color_array(reader);
  if (!colors.ok()) return std::nullopt;
  return std::move(colors).value();
}

struct Counts {
  std::uint32_t written = 0;
  std::uint32_t skipped = 0;
};

constexpr std::string_view kExportedTextureRole = "the exported texture";

// A texture export that the command writes unless its pixels prove
// unreadable.
struct TextureExport {
  std::string path;  // its object path
  package::DecodedExport decoded;
};

// The file a texture of that object path is written to.
std::string png_name(std::string_view path) { return safe_file_name(path) + ".png"; }

// One texture export: written, skipped, or an error that ends the command.
core::Result<void, std::string> export_texture(package::PackageSet& set,
                                               const package::Package& pkg, const std::string& path,
                                               const package::DecodedExport& decoded,
                                               OutputFolder& output, Counts& counts,
                                               std::ostream& err) {
  const std::optional<TextureFormat> format =
      assets::texture_format_from_byte(format_byte(pkg, decoded));
  if (!format) {
    ++counts.skipped;
    return {};
  }
  package::Reader reader = native_reader(decoded);
  QV7_TRY(const std::vector<assets::Mip> mips, with_text(assets::read_texture_mips(reader)));
  if (mips.empty()) {
    ++counts.skipped;
    return {};
  }
  const assets::Mip& top = mips.front();
  const std::optional<std::vector<assets::Color>> palette = find_palette(set, pkg, decoded);
  const package::Bytes pixels_in =
      file_bytes(pkg, top.data.offset, top.data.length).value_or(package::Bytes{});
  std::optional<std::span<const assets::Color>> palette_view;
  if (palette) palette_view = std::span<const assets::Color>(*palette);
  const auto rgba =
      assets::decode_mip_rgba8(*format, top.width, top.height, pixels_in, palette_view);
  if (!rgba) {
    err << fmt::format("skip {}: {} {}x{} ({} bytes)\n", path,
                       kFormatNames[static_cast<std::size_t>(*format)], top.width, top.height,
                       top.data.length);
    ++counts.skipped;
    return {};
  }
  QV7_TRY(const std::vector<std::uint8_t> png, core::encode_png(top.width, top.height, *rgba));
  QV7_TRY_VOID(output.write(png_name(path), png));
  ++counts.written;
  return {};
}

}  // namespace

CommandResult cmd_textures(const std::string& game_folder, const std::string& package_name,
                           const std::string& out_folder, const std::optional<std::string>& filter,
                           std::ostream& out, std::ostream& err) {
  QV7_TRY_VOID(core::check_output_folder(out_folder));
  QV7_TRY(GamePackage game, open_game_package(game_folder, package_name, err));
  const package::Package& pkg = *game.package;
  OutputFolder output{std::filesystem::path(out_folder)};
  const std::optional<std::string> lower_filter =
      filter ? std::optional<std::string>(core::ascii_lower(*filter)) : std::nullopt;

  // The textures first, with the file each would be written to: none may
  // be one of the game's files, which is known before any is written. An
  // export that does not decode ends the command, the textures before it
  // written.
  std::vector<TextureExport> textures;
  std::optional<std::string> undecoded;
  for (std::size_t i = 0; i < pkg.exports.size(); ++i) {
    std::string path = package::object_path(pkg, package::export_ref(i));
    if (lower_filter && core::ascii_lower(path).find(*lower_filter) == std::string::npos) continue;
    package::PResult<package::DecodedExport> decoded = decode_with_chain(game.set, pkg, i);
    if (!decoded.ok()) {
      undecoded = decoded.error().text();
      break;
    }
    if (!is_exported_layout(decoded->class_name)) continue;
    textures.push_back({std::move(path), std::move(decoded).value()});
  }
  std::vector<core::NamedOutput> files;
  for (const TextureExport& texture : textures) {
    files.push_back({std::string(kExportedTextureRole), output.file(png_name(texture.path))});
  }
  QV7_TRY_VOID(package::check_outputs_apart_from_game(game.set, files));

  QV7_TRY_VOID(output.create());
  Counts counts;
  for (const TextureExport& texture : textures) {
    QV7_TRY_VOID(export_texture(game.set, pkg, texture.path, texture.decoded, output, counts, err));
  }
  if (undecoded) return core::Err{std::move(*undecoded)};
  out << fmt::format("{} textures written to {}, {} skipped\n", counts.written, out_folder,
                     counts.skipped);
  return kExitOk;
}

}  // namespace qv7::pkg
