/*
 * Prints samples of one package's baked lighting as text lines on `out`. The command opens the
 * game package once and walks its exports twice, first for static mesh instances, up to a limit,
 * then for models, without one. Each pass decodes an export with its class chain, decodes the
 * native data behind it and hands the typed record to helpers that format it. An export whose
 * native data does not decode is left out, while a failure to decode the export itself ends the
 * command with an error.
 */
#include "pkg/lightmap_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "assets/loader.h"
#include "core/debug_fmt.h"
#include "core/float_text.h"
#include "pkg/exit_codes.h"
#include "pkg/export_access.h"

namespace qv7::pkg {
namespace {

// These limit the samples only; the counts printed beside them cover the whole lists.
constexpr std::size_t kSampledInstanceLights = 3;
constexpr std::size_t kSampledPages = 4;
// The first two lightmaps appear twice, once with their frame and once with their layout; the
// third has its layout only.
constexpr std::size_t kLightmapsWithVertices = 2;
constexpr std::size_t kSampledLightmaps = 3;

// Debug forms through the shared writer: whole floats keep ".0", records
// show their field names, lists and tuples are bracketed, optional values are
// Some(...) or None.

std::string debug(float value) { return core::float_debug(value); }

std::string debug(const core::Vec3& v) {
  return core::debug_string([&](core::DebugWriter& w) {
    w.record("Vec3").field("x", v.x).field("y", v.y).field("z", v.z).finish();
  });
}

// The text gives b, g, r, a in that order, so a reader of the report must not take the first
// number for r.
std::string debug(const assets::Color& c) {
  return core::debug_string([&](core::DebugWriter& w) {
    w.record("Color").field("b", c.b).field("g", c.g).field("r", c.r).field("a", c.a).finish();
  });
}

// Takes text that is already formatted, so values of different kinds can share the one wrapper.
std::string some(const std::string& inner) { return "Some(" + inner + ")"; }
constexpr std::string_view kNone = "None";

template <class T>
std::string debug_list(std::span<const T> items) {
  return core::debug_string(items);
}

// Goes through a two-element array, so a pair prints in the same form as a list.
std::string debug_pair(std::int32_t x, std::int32_t y) {
  return core::debug_string(std::array<std::int32_t, 2>{x, y});
}

// An object reference as the export index it names, when it names one.
std::string export_index_of(std::int32_t ref) {
  // Export references count from 1: 5 gives Some(4), while zero and negative references give None.
  return ref > 0 ? some(fmt::format("{}", ref - 1)) : std::string(kNone);
}

// A decoder error becomes an empty optional and its text is dropped. An empty value from a decode
// that succeeded passes through the same way, so the callers have one test for both and skip the
// export.
std::optional<assets::NativeData> decode_native_as(std::string_view class_name,
                                                   const package::Package& pkg,
                                                   const package::DecodedExport& decoded) {
  package::Reader reader = native_reader(decoded);
  auto native = assets::decode_native(class_name, pkg, reader);
  if (!native.ok()) return std::nullopt;
  return std::move(native).value();
}

void report_instance(const std::string& path, const assets::StaticMeshInstanceData& instance,
                     std::ostream& out) {
  // front() needs a non-empty list, so an instance without colours shows None.
  const std::string first_color =
      instance.colors.empty() ? std::string(kNone) : some(debug(instance.colors.front()));
  std::string lights = "[";
  // With five lights the line says 5 but lists three; with two it lists both.
  const std::size_t sampled = std::min(instance.lights.size(), kSampledInstanceLights);
  for (std::size_t i = 0; i < sampled; ++i) {
    const assets::InstanceLight& light = instance.lights[i];
    if (i > 0) lights += ", ";
    // The word after the bytes is shown signed: it reads as a count or -1.
    lights += fmt::format("({}, {}, {})", export_index_of(light.light), light.bytes.size(),
                          static_cast<std::int32_t>(light.aux));
  }
  lights += "]";
  out << fmt::format("{}: {} colors (first {}), {} lights: {}\n", path, instance.colors.size(),
                     first_color, instance.lights.size(), lights);
}

// The first `kReportedInstances` instances whose native data decodes, by
// their own class name: subclasses are not reported.
TextResult<void> report_instances(GamePackage& game, std::ostream& out) {
  const package::Package& pkg = *game.package;
  // Counts the instances printed, not those tried, so one that fails to decode does not use up the
  // limit.
  std::size_t reported = 0;
  for (std::size_t i = 0; i < pkg.exports.size() && reported < kReportedInstances; ++i) {
    // Tested before decoding, so an export of another class costs no decode and cannot end this
    // pass with an error.
    if (package::export_class_name(pkg, i) != "StaticMeshInstance") continue;
    // A failure here ends the whole report, unlike a failure in the native data below, which skips
    // one instance.
    QV7_TRY(const package::DecodedExport decoded, with_text(decode_with_chain(game.set, pkg, i)));
    const std::optional<assets::NativeData> native =
        decode_native_as("StaticMeshInstance", pkg, decoded);
    if (!native) continue;
    const auto* instance = std::get_if<assets::StaticMeshInstanceData>(&*native);
    if (!instance) continue;
    report_instance(package::object_path(pkg, package::export_ref(i)), *instance, out);
    ++reported;
  }
  return {};
}

void report_page(std::size_t position, const assets::LightmapPage& page, std::ostream& out) {
  const assets::LightmapPageTrailer& t = page.trailer;
  out << fmt::format("  page {}: {} lightmaps, data {}, lead {}, trailer ({}, {}, {}, {})\n",
                     position, page.lightmaps.size(),
                     debug_list(std::span<const std::uint64_t>(page.data)), page.lead, t.byte_a,
                     debug(t.float_a), debug(t.float_b), t.int_a);
}

// With a count of 3, indexes 0 to 2 pass and -1 and 3 fail. The callers rely on this before they
// cast the index and use it as a subscript.
bool valid_index(std::int32_t index, std::size_t count) {
  return index >= 0 && static_cast<std::uint64_t>(index) < count;
}

// The lightmap's frame, and the vertices of the first node polygon drawn on
// its surface with their lightmap coordinates.
void report_lightmap_frame(const assets::BspModel& model, const assets::ModelLightmap& lm,
                           std::ostream& out) {
  // The surface index comes from the decoded data and may lie outside the list; the scale is then
  // None and the rest of the line still prints.
  const std::string scale =
      valid_index(lm.surface, model.surfaces.size())
          ? some(debug(model.surfaces[static_cast<std::size_t>(lm.surface)].scale))
          : std::string(kNone);
  out << fmt::format("  lightmap base {} axis_x {} axis_y {} surf scale {} matrix {}\n",
                     debug(lm.base), debug(lm.axis_x), debug(lm.axis_y), scale,
                     debug_list(std::span<const float>(lm.matrix)));

  // Nodes of other surfaces, or with a section index outside the list, are passed over. The first
  // node that fits both tests ends the search, whether or not it has vertices to print.
  for (const assets::BspNode& node : model.nodes) {
    if (node.surface != lm.surface || !valid_index(node.section, model.sections.size())) continue;
    const assets::BspSection& section = model.sections[static_cast<std::size_t>(node.section)];
    // A negative start would become a huge index in the cast below, so the search ends without any
    // vertex lines.
    if (node.first_vertex < 0) break;
    // The run stops at the end of the section's list, however long it claims to be.
    const auto first = static_cast<std::size_t>(node.first_vertex);
    // With 10 vertices in the section, a start of 8 and a count of 4, the end is 10 and vertices 8
    // and 9 print. A start beyond the list leaves the end below it, and the loop does not run.
    const std::size_t end = std::min(section.vertices.size(), first + node.vertex_count);
    for (std::size_t v = first; v < end; ++v) {
      const assets::BspSectionVertex& vertex = section.vertices[v];
      out << fmt::format("    vertex {} lm_uv [{}, {}] (page {})\n", debug(vertex.position),
                         debug(vertex.light_uv.u), debug(vertex.light_uv.v), section.page);
    }
    break;
  }
}

void report_lightmap_layout(const assets::ModelLightmap& lm, std::ostream& out) {
  // The first bitmap as its covered size, the word stored after it and its
  // byte count.
  std::string first = std::string(kNone);
  // Without bitmaps the text stays None, next to a printed count of 0.
  if (!lm.bitmaps.empty()) {
    const assets::LightmapBitmap& b = lm.bitmaps.front();
    first = some(fmt::format("({}, {}, {})",
                             debug_pair(static_cast<std::int32_t>(b.size.x),
                                        static_cast<std::int32_t>(b.size.y)),
                             static_cast<std::int32_t>(b.word_a), b.bits.size()));
  }
  out << fmt::format("  lightmap surf {} offset {} size {} flags {} bitmaps {} (first {})\n",
                     lm.surface, debug_pair(lm.offset.x, lm.offset.y),
                     debug_pair(lm.size.x, lm.size.y), lm.flags, lm.bitmaps.size(), first);
}

void report_model(const std::string& path, const assets::BspModel& model, std::ostream& out) {
  // A section counts as paged when its page number is not negative; the number is not compared
  // with the page list.
  std::size_t paged_sections = 0;
  for (const assets::BspSection& section : model.sections) {
    if (section.page >= 0) ++paged_sections;
  }
  out << fmt::format(
      "{}: {} nodes, {} sections ({} with a lightmap page), {} lights, {} lightmaps, {} pages\n",
      path, model.nodes.size(), model.sections.size(), paged_sections, model.lights.size(),
      model.lightmaps.size(), model.pages.size());
  // Stops at the shorter of the list and the limit: six pages print as 0 to 3, two as 0 and 1.
  for (std::size_t p = 0; p < model.pages.size() && p < kSampledPages; ++p) {
    report_page(p, model.pages[p], out);
  }
  for (std::size_t i = 0; i < model.lightmaps.size() && i < kLightmapsWithVertices; ++i) {
    report_lightmap_frame(model, model.lightmaps[i], out);
  }
  for (std::size_t i = 0; i < model.lightmaps.size() && i < kSampledLightmaps; ++i) {
    report_lightmap_layout(model.lightmaps[i], out);
  }
}

// Every model, by layout class so that subclasses count; models without
// sections and lightmaps have nothing to show.
TextResult<void> report_models(GamePackage& game, std::ostream& out) {
  const package::Package& pkg = *game.package;
  for (std::size_t i = 0; i < pkg.exports.size(); ++i) {
    // The class test below reads the name from the decoded export, so exports of every class are
    // decoded here, and one that fails ends the report.
    QV7_TRY(const package::DecodedExport decoded, with_text(decode_with_chain(game.set, pkg, i)));
    if (decoded.class_name != "Model") continue;
    const std::optional<assets::NativeData> native = decode_native_as("Model", pkg, decoded);
    if (!native) continue;
    const assets::BspModel* model = assets::native_as<assets::BspModel>(*native);
    // The null test has to come first, as the others read through the pointer. A model with just
    // one of the two lists is still reported.
    if (!model || (model->sections.empty() && model->lightmaps.empty())) continue;
    report_model(package::object_path(pkg, package::export_ref(i)), *model, out);
  }
  return {};
}

}  // namespace

CommandResult cmd_lightmaps(const std::string& game_folder, const std::string& package_name,
                            std::ostream& out, std::ostream& err) {
  QV7_TRY(GamePackage game, open_game_package(game_folder, package_name, err));
  // When the model pass fails, the instance lines are already on `out`.
  QV7_TRY_VOID(report_instances(game, out));
  QV7_TRY_VOID(report_models(game, out));
  return kExitOk;
}

}  // namespace qv7::pkg
