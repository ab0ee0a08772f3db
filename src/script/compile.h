#pragma once
// The bytecode compiler: turns the decoded bytecode of one function or state
// (package::Token trees) into CompiledCode, a flat list of IrNode statements
// with every jump already pointing at a statement index and every reference
// to a property, function, class, object or name resolved once against the
// class database.
//
// The compiler never fails. An opcode it does not handle and a reference it
// cannot resolve become an ir::Unsupported node that remembers the opcode;
// only running that node fails. So every body of a game can be compiled up
// front, and a report can list what would not run.
//
//   NativeIndexMap natives = build_native_index_map(db);
//   SharedCode code = compile_entry(db, natives, function_entry);
//   // code->statements[i], code->offsets[i], code->labels
//
// A body is compiled once and shared: the virtual machine keeps a
// CompiledCodeCache and hands out the shared handle, so a body running
// several times at once (recursion, many objects in one state) is never
// copied.
//
// Compiling may load classes and intern names (it resolves references), so
// it takes the ClassDb mutably; everything else it needs from the virtual
// machine is the map from native index to declaring function.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/fast_hash.h"
#include "package/bytecode.h"
#include "package/package.h"
#include "script/class_db.h"
#include "script/compiled_code_cache.h"
#include "script/ids.h"
#include "script/ir_node.h"
#include "script/property_type.h"

namespace qv7::script {

struct LoweredCode;

// The product of one compilation; immutable once made.
struct CompiledCode {
  // One per top-level token, in token order.
  std::vector<IrNode> statements;
  // The code offset (loaded bytes) of each statement's token.
  std::vector<std::uint32_t> offsets;
  // Code offset to statement index, for every statement.
  std::unordered_map<std::uint32_t, StatementIndex, core::FastHash> offset_map;
  // State label to statement index, from the code's label tables; a label
  // whose offset is no statement's maps to the statement count.
  std::unordered_map<Name, StatementIndex, IdHash> labels;
  // The executable form the executor runs, made from the statements on the
  // first run (script/lowered.h).
  mutable std::shared_ptr<const LoweredCode> lowered;

  std::size_t size() const { return statements.size(); }
};

// What every compile step needs. `package` is the package of the entry
// being compiled: the frame of reference for every object reference and
// name index in its bytecode (null for made-up entries, whose references
// all fail to resolve).
struct CompileContext {
  ClassDb& db;
  EntryIndex entry = 0;
  package::SharedPackage package;
  const NativeIndexMap& natives;
  std::size_t depth = 0;  // nesting of the token being compiled
};

// A context for compiling that entry's code.
CompileContext compile_context(ClassDb& db, const NativeIndexMap& natives, EntryIndex entry);

// Compiles a whole body: every top-level token, then jump targets and labels
// turned from code offsets into statement indices. An offset that is no
// statement's sends control to the end of the code (the statement count).
CompiledCode compile_function_body(CompileContext& ctx, const std::vector<package::Token>& tokens);

// Compiles one token and its arguments.
IrNode compile_token(CompileContext& ctx, const package::Token& token);

// Argument i of the token, compiled and boxed; Nothing when there is none.
IrBox compile_arg(CompileContext& ctx, const package::Token& token, std::size_t i);

// Compiles the script that class loading attached to the entry.
SharedCode compile_entry(ClassDb& db, const NativeIndexMap& natives, EntryIndex entry);

// ---- reference resolution (script/compile_refs.cpp) ----

// The slot of the property an object reference names: the reference's
// export, its owner (the export's outer: a function for locals and
// parameters, a class or state for properties, a struct for members) loaded
// as an entry, and the property's name looked up among the owner's members.
// None when any step fails.
std::optional<SlotIndex> resolve_compile_ref(CompileContext& ctx, package::ObjRef ref);

// The same resolution, as the node that reads the property: Local when its
// owner is a function, Instance otherwise.
std::optional<IrNode> resolve_compile_ref_outer(CompileContext& ctx, package::ObjRef ref);

// The name and declared element count of the property an object reference
// names, for the bounds check of static-array elements.
struct StaticArrayInfo {
  Name property;
  std::uint64_t size = 1;
};
std::optional<StaticArrayInfo> resolve_static_array(CompileContext& ctx, package::ObjRef ref);

// The class or function entry an object reference names. A reference that
// does not resolve through the package set falls back to resolve_class of
// its object name, which also finds intrinsic classes no package defines.
// None for reference 0 and when nothing is found.
std::optional<StructId> resolve_entry_ref(CompileContext& ctx, package::ObjRef ref);

// The runtime Name of a name index of the entry's package ("<bad name>" for
// an index out of range).
Name package_name_to_name(CompileContext& ctx, std::uint64_t name_index);

}  // namespace qv7::script
