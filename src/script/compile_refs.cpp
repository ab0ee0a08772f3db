// Reference resolution for the compiler: every object reference in bytecode
// is an ObjRef of the package that holds the entry being compiled. Package
// references are followed through the package set and entries are loaded
// through class loading; nothing here fails loudly.

#include <string_view>

#include "package/set.h"
#include "script/class_loading.h"
#include "script/compile.h"

namespace qv7::script {
namespace {

struct ResolvedProperty {
  EntryIndex owner = 0;
  SlotIndex slot = 0;
  std::uint64_t array_dim = 1;
  Name name;
};

// The property an object reference names: its export, the export's outer
// loaded as the owning entry, and the export's name among the owner's
// members.
std::optional<ResolvedProperty> resolve_property(CompileContext& ctx, package::ObjRef ref) {
  if (!ctx.package) return std::nullopt;
  package::PackageSet& set = ctx.db.packages();
  const auto property = package::resolve_package_ref(set, ctx.package, ref);
  if (!property) return std::nullopt;
  const package::SharedPackage holder = property->first;
  const package::ExportEntry& exported = holder->exports[property->second];

  const auto outer = package::resolve_package_ref(set, holder, exported.package);
  if (!outer) return std::nullopt;
  const std::optional<EntryIndex> owner = load_class(ctx.db, outer->first, outer->second);
  if (!owner) return std::nullopt;

  const Name name = ctx.db.intern_name(package::name_text(*holder, exported.object_name));
  const ClassDbEntry& entry = ctx.db.entry(*owner);
  const std::optional<std::uint32_t> member = entry.members.find(name);
  if (!member || *member >= entry.properties.size()) return std::nullopt;
  const PropertyRecord& record = entry.properties[*member];
  return ResolvedProperty{*owner, static_cast<SlotIndex>(record.slot), record.array_dim, name};
}

}  // namespace

std::optional<SlotIndex> resolve_compile_ref(CompileContext& ctx, package::ObjRef ref) {
  const std::optional<ResolvedProperty> found = resolve_property(ctx, ref);
  if (!found) return std::nullopt;
  return found->slot;
}

std::optional<IrNode> resolve_compile_ref_outer(CompileContext& ctx, package::ObjRef ref) {
  const std::optional<ResolvedProperty> found = resolve_property(ctx, ref);
  if (!found) return std::nullopt;
  if (ctx.db.entry(found->owner).kind == EntryKind::Function) {
    return IrNode(ir::Local{found->slot});
  }
  return IrNode(ir::Instance{found->slot});
}

std::optional<StaticArrayInfo> resolve_static_array(CompileContext& ctx, package::ObjRef ref) {
  const std::optional<ResolvedProperty> found = resolve_property(ctx, ref);
  if (!found) return std::nullopt;
  return StaticArrayInfo{found->name, found->array_dim};
}

std::optional<StructId> resolve_entry_ref(CompileContext& ctx, package::ObjRef ref) {
  if (ref == 0 || !ctx.package) return std::nullopt;
  if (const auto target = package::resolve_package_ref(ctx.db.packages(), ctx.package, ref)) {
    const std::optional<EntryIndex> loaded = load_class(ctx.db, target->first, target->second);
    if (!loaded) return std::nullopt;
    return StructId{*loaded};
  }
  // Not found in any package: an intrinsic class is known by name alone.
  const std::string name(package::object_name(*ctx.package, ref));
  const std::optional<EntryIndex> found = ctx.db.resolve_class(name);
  if (!found) return std::nullopt;
  return StructId{*found};
}

Name package_name_to_name(CompileContext& ctx, std::uint64_t name_index) {
  const std::string_view text =
      ctx.package ? package::name_text(*ctx.package, name_index) : kBadNameText;
  return ctx.db.intern_name(text);
}

}  // namespace qv7::script
