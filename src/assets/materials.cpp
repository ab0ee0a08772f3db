/*
 * Answers drawing questions about materials by walking the chain of objects that a material links
 * to: which texture it ends in, how it blends and how fast it pans. Each step finds the class
 * chain of the current export, decodes its properties, follows one reference and resolves it in
 * the package that holds the current object, since a link may lead into another package. The three
 * walks differ in the properties they follow and in what a broken link means, but share the limit
 * kMaxMaterialSteps, which also ends circular chains. The rest reads a mesh's material slots and
 * turns raw tag bytes into vectors and rotators.
 */
#include "assets/materials.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string_view>

#include "assets/mip_rgba8.h"
#include "assets/native_records.h"
#include "core/text.h"
#include "package/native_array.h"
#include "package/object.h"

namespace qv7::assets {

using package::ClassChain;
using package::DecodedExport;
using package::ObjRef;
using package::Package;
using package::SharedPackage;
using package::Tag;
using package::TagType;

namespace {

// The properties through which one material names the next, in the order
// they are tried.
constexpr std::string_view kLinkProperties[] = {
    "SourceTexture", "Diffuse", "Material", "Material1", "Material2", "SelfIllumination", "Materials",
};
// The same without "Materials", for the pan motion.
constexpr std::span<const std::string_view> kPanLinkProperties{kLinkProperties, 6};

// A cube map's fifth face stands for the whole map.
constexpr std::uint32_t kCubemapFaceIndex = 4;
// Says that an object leaves the blending to the next one in the chain. It must stay distinct from
// the real blend codes, because material_blend_mode walks on when it sees this value and never
// returns it.
constexpr std::uint8_t kUndecidedBlend = 255;
// A full turn is 65536 rotator units, so 16384 units make a quarter turn, or pi/2.
constexpr float kRadiansPerRotatorUnit = static_cast<float>(2.0 * std::numbers::pi / 65536.0);

// Matches the class itself or any ancestor, so a class derived from Texture counts as a texture.
// Use own_class_is where a derived class must not match.
bool chain_has(const ClassChain& chain, std::string_view class_name) {
  return std::any_of(chain->begin(), chain->end(),
                     [&](const std::string& name) { return core::ascii_iequals(name, class_name); });
}

bool own_class_is(const ClassChain& chain, std::string_view class_name) {
  return !chain->empty() && core::ascii_iequals(chain->front(), class_name);
}

std::optional<DecodedExport> decode_object(const Package& package, std::size_t export_index,
                                           const ClassChain& chain) {
  auto decoded = package::decode_export(package, export_index, *chain);
  if (!decoded.ok()) return std::nullopt;
  return std::move(decoded).value();
}

std::optional<DecodedExport> decode_object(Loader& loader, const Package& package,
                                           std::size_t export_index) {
  return decode_object(package, export_index,
                       package::class_of_export(loader.package_set(), package, export_index));
}

const Tag* find_property(const Package& package, const DecodedExport& object, std::string_view name) {
  return package::find_tag(package, object.properties, name, 0);
}

// A missing or empty tag reads as 0, the same as a stored 0. A shader without an OutputBlending
// property therefore takes the case for 0.
std::uint8_t tag_first_byte(const Tag* tag) {
  return tag && !tag->data.empty() ? tag->data[0] : 0;
}

std::optional<PackageExport> resolve(Loader& loader, const SharedPackage& package, ObjRef ref) {
  return package::resolve_package_ref(loader.package_set(), package, ref);
}

// The reference a material links on through, or none.
std::optional<ObjRef> find_material_link(const Package& package, const DecodedExport& object) {
  // The first property that holds an object reference ends the search, even if the reference
  // cannot be read. Arrays under the other names are stepped over, as is an empty list or a
  // "Materials" list whose first element is 0. An array whose count or first element cannot be
  // read ends the search with no link.
  for (std::string_view name : kLinkProperties) {
    const Tag* tag = find_property(package, object, name);
    if (!tag) continue;
    if (tag->ty == TagType::Object) return package::tag_object_ref(*tag);
    if (tag->ty != TagType::Array) continue;
    package::Reader reader(tag->data);
    auto count = reader.read_compact_index();
    if (!count.ok()) return std::nullopt;
    if (*count <= 0) continue;
    auto first = reader.read_compact_index();
    if (!first.ok()) return std::nullopt;
    // Only a material list may link through its first element.
    if (name == "Materials" && *first != 0) return *first;
  }
  return std::nullopt;
}

// The first of `names` that is an object-reference tag, read; none when
// there is none or it cannot be read.
std::optional<ObjRef> find_object_link(const Package& package, const DecodedExport& object,
                                       std::span<const std::string_view> names) {
  // Unlike find_material_link this accepts object tags only; a property of another type is passed
  // over and the next name is tried.
  for (std::string_view name : names) {
    const Tag* tag = find_property(package, object, name);
    if (tag && tag->ty == TagType::Object) return package::tag_object_ref(*tag);
  }
  return std::nullopt;
}

std::optional<ObjRef> readable_ref(const Tag* tag) {
  return tag ? package::tag_object_ref(*tag) : std::nullopt;
}

// Decides from the object's own class and properties, without following links. Only the exact
// classes are considered, so a class derived from a shader stays undecided.
std::uint8_t own_blend_code(const Package& package, const ClassChain& chain, const DecodedExport& object) {
  if (own_class_is(chain, "shader")) {
    switch (tag_first_byte(find_property(package, object, "OutputBlending"))) {
      case 0:
        // The mere presence of an Opacity property selects alpha blending; its value is not looked
        // at.
        return find_property(package, object, "Opacity") ? blend_code::kAlphaBlend : kUndecidedBlend;
      case 1: return blend_code::kMasked;
      case 3:
      case 5: return blend_code::kAdditive;
      default: return kUndecidedBlend;
    }
  }
  if (own_class_is(chain, "finalblend")) {
    const Tag* alpha_test = find_property(package, object, "AlphaTest");
    if (alpha_test && package::tag_bool(alpha_test)) return blend_code::kMasked;
  }
  return kUndecidedBlend;
}

// Splits the pan rate into u and v by the direction's yaw, after shortening it by the cosine of
// the pitch. A rate of 2 with pitch 0 and yaw 16384 gives about (0, 2). Without a readable rate
// the velocity is zero, and without a direction the whole rate goes to u.
PanVelocity panner_velocity(const Package& package, const DecodedExport& object) {
  const Tag* rate_tag = find_property(package, object, "PanRate");
  float rate = rate_tag ? package::tag_f32(*rate_tag).value_or(0.0f) : 0.0f;
  float yaw = 0;
  const Tag* direction = find_property(package, object, "PanDirection");
  // Pitch and yaw take four bytes each, so this check is what lets both reads below use value()
  // without testing for an error.
  if (direction && direction->data.size() >= 8) {
    package::Reader reader(direction->data);
    const float pitch = static_cast<float>(reader.read_i32().value()) * kRadiansPerRotatorUnit;
    yaw = static_cast<float>(reader.read_i32().value()) * kRadiansPerRotatorUnit;
    rate *= std::cos(pitch);
  }
  return {std::cos(yaw) * rate, std::sin(yaw) * rate};
}

}  // namespace

// Follows links until it reaches a texture export. A cube map leads on through one of its faces,
// and other materials through find_material_link. An unresolvable link, or a chain that runs past
// the step limit, gives none.
std::optional<PackageExport> resolve_material_texture(Loader& loader, const SharedPackage& package,
                                                      ObjRef ref) {
  std::optional<PackageExport> current = resolve(loader, package, ref);
  for (int step = 0; current && step < kMaxMaterialSteps; ++step) {
    // These names refer into `current`. The resolve calls below finish reading `pkg` before their
    // result replaces `current`; after that assignment neither name may be used in the same step.
    const auto& [pkg, index] = *current;
    const ClassChain chain = package::class_of_export(loader.package_set(), *pkg, index);
    if (chain_has(chain, "Cubemap")) {
      auto object = decode_object(*pkg, index, chain);
      if (!object) return std::nullopt;
      const Tag* face = package::find_tag(*pkg, object->properties, "Faces", kCubemapFaceIndex);
      const std::optional<ObjRef> face_ref = readable_ref(face);
      if (!face_ref) return std::nullopt;
      current = resolve(loader, pkg, *face_ref);
      continue;
    }
    // Fractal textures are singled out before the plain texture test, because they may link on to
    // another texture that should be used in their place. One without a link stands for itself,
    // while another material without a link gives none.
    const bool fractal = chain_has(chain, "FractalTexture");
    if (!fractal && chain_has(chain, "Texture")) return current;
    std::optional<ObjRef> link;
    if (auto object = decode_object(*pkg, index, chain)) link = find_material_link(*pkg, *object);
    if (!link) return fractal ? current : std::nullopt;
    current = resolve(loader, pkg, *link);
  }
  return std::nullopt;
}

// The first object in the chain that decides a blend code wins. Reaching a texture, a missing
// link, a decoding failure or the step limit gives opaque, so callers always get a usable code.
std::uint8_t material_blend_mode(Loader& loader, const SharedPackage& package, ObjRef ref) {
  std::optional<PackageExport> current = resolve(loader, package, ref);
  for (int step = 0; current && step < kMaxMaterialSteps; ++step) {
    const auto& [pkg, index] = *current;
    const ClassChain chain = package::class_of_export(loader.package_set(), *pkg, index);
    if (chain_has(chain, "Texture")) return blend_code::kOpaque;
    auto object = decode_object(*pkg, index, chain);
    if (!object) return blend_code::kOpaque;
    const std::uint8_t code = own_blend_code(*pkg, chain, *object);
    if (code != kUndecidedBlend) return code;
    // Only these two properties are followed here, fewer than in the texture walk. A Diffuse that
    // is missing or unreadable falls back to Material.
    std::optional<ObjRef> link = readable_ref(find_property(*pkg, *object, "Diffuse"));
    if (!link) link = readable_ref(find_property(*pkg, *object, "Material"));
    if (!link) return blend_code::kOpaque;
    current = resolve(loader, pkg, *link);
  }
  return blend_code::kOpaque;
}

// Adds up the velocities of the panners met on the way to the texture, so two panners of (1, 0)
// and (0, 2) give (1, 2). A link that is missing or does not resolve before the texture discards
// the sum, whereas running into the step limit keeps it.
std::optional<PanVelocity> texture_panner(Loader& loader, const SharedPackage& package, ObjRef ref) {
  std::optional<PackageExport> current = resolve(loader, package, ref);
  if (!current) return std::nullopt;
  std::optional<PanVelocity> total;
  for (int step = 0; step < kMaxMaterialSteps; ++step) {
    const auto& [pkg, index] = *current;
    const ClassChain chain = package::class_of_export(loader.package_set(), *pkg, index);
    if (chain_has(chain, "Texture")) break;
    auto object = decode_object(*pkg, index, chain);
    if (!object) return std::nullopt;
    if (own_class_is(chain, "texpanner")) {
      const PanVelocity step_velocity = panner_velocity(*pkg, *object);
      if (!total) total = PanVelocity{};
      total->u += step_velocity.u;
      total->v += step_velocity.v;
    }
    const std::optional<ObjRef> link = find_object_link(*pkg, *object, kPanLinkProperties);
    if (!link) return std::nullopt;
    // The next export is checked before it replaces `current`, because the loop dereferences
    // `current` without a test of its own.
    std::optional<PackageExport> next = resolve(loader, pkg, *link);
    if (!next) return std::nullopt;
    current = std::move(next);
  }
  // Panners that cancel out, or have no rate, are reported as no motion, the same as a chain
  // without a panner.
  if (total && !(total->u == 0.0f && total->v == 0.0f)) return total;
  return std::nullopt;
}

// Returns one reference per element of the mesh's "Materials" list, in stored order. An empty
// result covers a bad index, a mesh that does not decode and a missing or empty list alike.
std::vector<ObjRef> mesh_materials(Loader& loader, const SharedPackage& package, std::size_t export_index) {
  std::vector<ObjRef> slots;
  if (!package || export_index >= package->exports.size()) return slots;
  auto mesh = decode_object(loader, *package, export_index);
  if (!mesh) return slots;
  const Tag* materials = find_property(*package, *mesh, "Materials");
  if (!materials) return slots;
  package::Reader reader(materials->data);
  auto count = reader.read_compact_index();
  if (!count.ok() || *count <= 0) return slots;
  // Every element takes at least one byte, so a lying count ends with the data.
  for (std::int32_t i = 0; i < *count; ++i) {
    auto element = package::read_property_list(*package, reader);
    // The slots read so far are kept when an element fails; without its end the start of the next
    // one is unknown.
    if (!element.ok()) break;
    const Tag* material = package::find_tag(*package, *element, "Material", 0);
    // An element without a readable material still takes a slot, as 0, so later slots keep their
    // positions in the list.
    slots.push_back(readable_ref(material).value_or(0));
  }
  return slots;
}

namespace {

// Data too short for a vector gives none, and bytes beyond the vector are ignored. The reader
// works on the bare bytes, so the caller must know that the tag holds a vector.
std::optional<core::Vec3> read_vector(package::Bytes data) {
  package::Reader reader(data);
  auto v = read_vec3(reader);
  if (!v.ok()) return std::nullopt;
  return *v;
}

// Reads three signed 32-bit values in stored order and leaves them in rotator units; converting
// them to radians is up to the caller.
std::optional<std::array<std::int32_t, 3>> read_rotator(package::Bytes data) {
  package::Reader reader(data);
  auto r = package::read_fixed<3>(reader, &package::Reader::read_i32);
  if (!r.ok()) return std::nullopt;
  return *r;
}

}  // namespace

std::optional<core::Vec3> tag_vector(const Tag& tag) { return read_vector(tag.data); }
std::optional<core::Vec3> tag_vector(const package::OwnedTag& tag) { return read_vector(tag.data); }
std::optional<std::array<std::int32_t, 3>> tag_rotator(const Tag& tag) { return read_rotator(tag.data); }
std::optional<std::array<std::int32_t, 3>> tag_rotator(const package::OwnedTag& tag) {
  return read_rotator(tag.data);
}

}  // namespace qv7::assets
