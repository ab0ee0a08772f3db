/*
 * Turns decoded bytecode tokens into a tree of IR nodes, one top-level node for each token of a
 * function's script. `CompiledCodeCache::get` calls `compile_entry`, which builds a context and
 * hands the tokens to `compile_function_body`; there `compile_token` and `compile_opcode` recurse
 * through the arguments, sharing the context's depth counter. Jumps first carry code offsets, and
 * a final linking pass rewrites them as statement indices, so it must run after every statement
 * exists. Tokens that cannot be compiled become Unsupported nodes instead of stopping the compile.
 * Compiling can load classes and so grow the database while it runs.
 */
#include "script/compile.h"

#include <string>
#include <utility>

namespace qv7::script {
namespace {

namespace operand = package::operand;
using package::Token;

// The decoder caps nesting at package::kMaxExpressionDepth; token trees made
// any other way are held to a cap of their own, so compiling never recurses
// without bound. Deeper tokens compile to Unsupported.
constexpr std::size_t kMaxCompileDepth = 2 * package::kMaxExpressionDepth;

// The stated defaults for operands that are missing or of another kind.
template <class Kind>
const Kind* operand_at(const Token& token, std::size_t k) {
  if (k >= token.operands.size()) return nullptr;
  return std::get_if<Kind>(&token.operands[k]);
}

// A missing operand and a stored 0 look the same to callers of these helpers. Cases that must tell
// them apart, such as 0x39 and 0x44, ask `operand_at` directly.
std::uint16_t u16_at(const Token& token, std::size_t k) {
  const auto* v = operand_at<operand::U16>(token, k);
  return v ? v->value : 0;
}
std::uint8_t u8_at(const Token& token, std::size_t k) {
  const auto* v = operand_at<operand::U8>(token, k);
  return v ? v->value : 0;
}
std::int32_t i32_at(const Token& token, std::size_t k) {
  const auto* v = operand_at<operand::I32>(token, k);
  return v ? v->value : 0;
}
float f32_at(const Token& token, std::size_t k) {
  const auto* v = operand_at<operand::F32>(token, k);
  return v ? v->value : 0.0f;
}
package::ObjRef obj_at(const Token& token, std::size_t k) {
  // Unlike a missing name, a missing reference is still handed to the resolvers, as reference 0.
  const auto* v = operand_at<operand::Obj>(token, k);
  return v ? v->value : 0;
}

// A Name operand as a runtime Name; a missing one is Name 0 without lookup.
Name name_at(CompileContext& ctx, const Token& token, std::size_t k) {
  const auto* v = operand_at<operand::Name>(token, k);
  return v ? package_name_to_name(ctx, v->value) : kNoneName;
}

// Takes the place of the token that failed, so sibling arguments and later statements keep their
// positions. The opcode is kept to show what was there.
IrNode unsupported(std::uint8_t opcode) { return ir::Unsupported{opcode}; }

// The token's arguments in order, minus the end-of-parameters markers.
IrList call_arguments(CompileContext& ctx, const Token& token) {
  IrList out;
  out.reserve(token.args.size());
  for (const Token& arg : token.args) {
    if (arg.op == package::opcode::kEndParms) continue;
    out.push_back(compile_token(ctx, arg));
  }
  return out;
}

// Nothing is filtered here, unlike in `call_arguments`: element i of the result is argument i of
// the token.
IrList all_arguments(CompileContext& ctx, const Token& token) {
  IrList out;
  out.reserve(token.args.size());
  for (const Token& arg : token.args) out.push_back(compile_token(ctx, arg));
  return out;
}

// Const(Struct): one member per operand; I32 gives Int, F32 gives Float,
// anything else Empty.
Value struct_constant(const Token& token) {
  std::vector<Value> members;
  members.reserve(token.operands.size());
  for (const package::Operand& o : token.operands) {
    if (const auto* i = std::get_if<operand::I32>(&o)) {
      members.push_back(Value::of_int(i->value));
    } else if (const auto* f = std::get_if<operand::F32>(&o)) {
      members.push_back(Value::of_float(f->value));
    } else {
      // The empty value holds the position, so later members keep their index: operands F32 1.0,
      // Str, I32 7 give Float 1.0, Empty, Int 7.
      members.emplace_back();
    }
  }
  return Value::of_struct(std::move(members));
}

// The slot comes from operand 0, and `kind` only picks the node that wraps it. Kinds other than
// Local and Default become Instance.
IrNode slot_node(CompileContext& ctx, const Token& token, IrKind kind) {
  const std::optional<SlotIndex> slot = resolve_compile_ref(ctx, obj_at(token, 0));
  if (!slot) return unsupported(token.op);
  switch (kind) {
    case IrKind::Local: return ir::Local{*slot};
    case IrKind::Default: return ir::Default{*slot};
    default: return ir::Instance{*slot};
  }
}

// A static-array element remembers its array's declared size when the array
// token names a property directly (a local, instance, default or struct
// member variable).
IrNode array_element(CompileContext& ctx, const Token& token) {
  // Argument 0 is compiled before argument 1, as braced initialisation runs left to right. Size 0
  // with `kNoneName` is what remains when the declared array is not found.
  ir::ArrayElement element{compile_arg(ctx, token, 0), compile_arg(ctx, token, 1), 0, kNoneName};
  // A native call is told by `native` and not by its opcode, so it must leave before the switch
  // below compares `op`. The size test comes first because `args[1]` may not exist.
  if (token.args.size() < 2 || token.args[1].native) return element;
  const Token& array = token.args[1];
  switch (array.op) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x29:
    case 0x36:
      if (const std::optional<StaticArrayInfo> info = resolve_static_array(ctx, obj_at(array, 0))) {
        element.size = info->size;
        element.property = info->property;
      }
      break;
    default: break;
  }
  return element;
}

// The entries keep raw code offsets. `link_statements` later resolves them into
// `CompiledCode::labels` and leaves the table itself as it is.
IrNode label_table(CompileContext& ctx, const Token& token) {
  ir::LabelTable table;
  if (const auto* labels = operand_at<operand::Labels>(token, 0)) {
    table.entries.reserve(labels->value.size());
    for (const operand::Label& l : labels->value) {
      table.entries.push_back({package_name_to_name(ctx, l.name), l.offset});
    }
  }
  return table;
}

// Reached only through `compile_token`, which has already counted the depth and dealt with native
// calls. Opcodes that behave alike share one node type, so the IR does not always tell which
// opcode it came from.
IrNode compile_opcode(CompileContext& ctx, const Token& token) {
  auto arg = [&](std::size_t i) { return compile_arg(ctx, token, i); };
  switch (token.op) {
    case 0x00: return slot_node(ctx, token, IrKind::Local);
    case 0x01:
    case 0x03:
    case 0x29: return slot_node(ctx, token, IrKind::Instance);
    case 0x02: return slot_node(ctx, token, IrKind::Default);
    case 0x04: return ir::Return{arg(0)};
    case 0x05: return ir::Switch{arg(0)};
    // This target, like those of 0x07, 0x0A and 0x2F, is still a code offset here and becomes a
    // statement index in `link_statements`.
    case 0x06: return ir::Jump{u16_at(token, 0)};
    case 0x07: return ir::JumpIfNot{u16_at(token, 0), arg(0)};
    case 0x08: return ir::Stop{};
    case 0x09: return ir::Assert{u16_at(token, 0), arg(0)};
    case 0x0A: {
      constexpr std::uint16_t kDefaultCaseMark = 0xFFFF;
      const std::uint16_t next = u16_at(token, 0);
      // The mark means there is no next case to go to. The node then has a null value box, not a
      // Nothing node, and the token's arguments are not compiled.
      if (next == kDefaultCaseMark) return ir::Case{kNoTarget, nullptr};
      return ir::Case{next, arg(0)};
    }
    case 0x0B:
    case 0x15: return ir::Nothing{};
    case 0x0C: return label_table(ctx, token);
    case 0x0D: return ir::GotoLabel{arg(0)};
    case 0x0E: return ir::Discard{arg(0)};
    case 0x0F:
    case 0x14:
    case 0x45: return ir::Let{arg(0), arg(1)};
    case 0x10: return ir::DynArrayElement{arg(0), arg(1)};
    case 0x11: return ir::New{all_arguments(ctx, token)};
    case 0x12: return ir::ClassContext{arg(0), arg(1)};
    // A class that does not resolve stays an empty optional inside the node, so the operand is
    // still compiled and the cast is not turned into Unsupported. 0x2E works the same way.
    case 0x13: return ir::MetaCast{resolve_entry_ref(ctx, obj_at(token, 0)), arg(0)};
    case 0x16: return ir::EndParms{};
    case 0x17: return ir::SelfObj{};
    case 0x18:
    case 0x2D:
      // The token only wraps its argument.
      if (token.args.empty()) return ir::Nothing{};
      // The wrapper leaves no node of its own but still uses up one level of depth.
      return compile_token(ctx, token.args[0]);
    case 0x19: return ir::Context{arg(0), arg(1)};
    case 0x1A: return array_element(ctx, token);
    case 0x1B: {
      const Name function = name_at(ctx, token, 0);
      return ir::Virtual{function, call_arguments(ctx, token)};
    }
    case 0x1C: {
      const std::optional<StructId> function = resolve_entry_ref(ctx, obj_at(token, 0));
      // The arguments are compiled either way: compiling interns their names
      // and loads their classes, and that must not depend on the callee.
      IrList arguments = call_arguments(ctx, token);
      if (!function) return unsupported(token.op);
      return ir::Final{*function, std::move(arguments)};
    }
    case 0x1D: return ir::Const{Value::of_int(i32_at(token, 0))};
    case 0x1E: return ir::Const{Value::of_float(f32_at(token, 0))};
    case 0x1F:
    case 0x34: {
      const auto* text = operand_at<operand::Str>(token, 0);
      return ir::Const{Value::of_str(text ? text->value : std::string())};
    }
    case 0x20: {
      std::optional<ObjId> object;
      // Without a package there is nothing to look the reference up in, and the constant is made
      // from an empty object.
      if (ctx.package) object = ctx.db.object_for_ref(ctx.package, obj_at(token, 0));
      return ir::Const{Value::of_object(object)};
    }
    case 0x21: return ir::Const{Value::of_name(name_at(ctx, token, 0))};
    case 0x22:
    case 0x23: return ir::Const{struct_constant(token)};
    case 0x24: return ir::Const{Value::of_byte(u8_at(token, 0))};
    case 0x25: return ir::Const{Value::of_int(0)};
    case 0x26: return ir::Const{Value::of_int(1)};
    case 0x27: return ir::Const{Value::of_bool(true)};
    case 0x28: return ir::Const{Value::of_bool(false)};
    case 0x2A: return ir::Const{Value::none_object()};
    // The operand is one byte but the constant is an Int: 200 gives Int 200 here and Byte 200
    // under 0x24.
    case 0x2C: return ir::Const{Value::of_int(u8_at(token, 0))};
    case 0x2E: return ir::DynamicCast{resolve_entry_ref(ctx, obj_at(token, 0)), arg(0)};
    case 0x2F: return ir::Iterator{arg(0), u16_at(token, 0)};
    case 0x30: return ir::IteratorPop{};
    case 0x31: return ir::IteratorNext{};
    case 0x32: return ir::StructCmp{true, arg(0), arg(1)};
    case 0x33: return ir::StructCmp{false, arg(0), arg(1)};
    case 0x36: {
      const std::optional<SlotIndex> slot = resolve_compile_ref(ctx, obj_at(token, 0));
      if (!slot) return unsupported(token.op);
      return ir::StructMember{*slot, arg(0)};
    }
    case 0x37: return ir::DynArrayLength{arg(0)};
    case 0x38: {
      const Name function = name_at(ctx, token, 0);
      return ir::Global{function, call_arguments(ctx, token)};
    }
    case 0x39: {
      // Checked for presence because the usual default of 0 would pass for a real conversion code.
      const auto* code = operand_at<operand::U8>(token, 0);
      if (!code) return unsupported(token.op);
      return ir::Cast{code->value, arg(0)};
    }
    case 0x3A: return ir::ReturnNothing{};
    case 0x40: return ir::DynArrayInsert{arg(0), arg(1), arg(2)};
    case 0x41: return ir::DynArrayRemove{arg(0), arg(1), arg(2)};
    case 0x43: {
      std::optional<IrNode> delegate = resolve_compile_ref_outer(ctx, obj_at(token, 0));
      // An unresolved delegate becomes an Unsupported node inside the call, so the function name
      // and the arguments are kept.
      IrBox delegate_box = box(delegate ? std::move(*delegate) : unsupported(token.op));
      // Operand 1 counts only when it is the second operand and a Name.
      const Name function = name_at(ctx, token, 1);
      return ir::DelegateCall{std::move(delegate_box), function, call_arguments(ctx, token)};
    }
    case 0x44: {
      // Without this test a missing name would give a delegate value named `kNoneName`.
      if (!operand_at<operand::Name>(token, 0)) return unsupported(token.op);
      return ir::DelegateValue{name_at(ctx, token, 0)};
    }
    default:
      // 0x2B, 0x35, 0x3B to 0x3F, 0x42 and everything above 0x45 that is
      // not a native call.
      return unsupported(token.op);
  }
}

// Counts the `compile_token` calls now active. The destructor lowers the count on every way out,
// exceptions included; copying is barred because a copy would lower it twice.
struct DepthGuard {
  std::size_t& depth;
  explicit DepthGuard(std::size_t& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Turns the code offset held in a jump's target into a statement index.
StatementIndex statement_at(const CompiledCode& code, StatementIndex offset) {
  const auto found = code.offset_map.find(static_cast<std::uint32_t>(offset));
  // An offset at which no statement starts maps to one past the last statement. With statements at
  // offsets 0, 3 and 10, offset 10 gives 2 and offset 5 gives 3.
  return found != code.offset_map.end() ? found->second : code.statements.size();
}

// Must run exactly once, with `offset_map` complete: targets are overwritten in place, and a
// second run would read the new indices as offsets. Only top-level statements are visited, not
// nodes nested in them.
void link_statements(CompiledCode& code) {
  for (IrNode& statement : code.statements) {
    switch (statement.kind()) {
      case IrKind::Jump: {
        auto& jump = statement.as<ir::Jump>();
        jump.target = statement_at(code, jump.target);
        break;
      }
      case IrKind::JumpIfNot: {
        auto& jump = statement.as<ir::JumpIfNot>();
        jump.target = statement_at(code, jump.target);
        break;
      }
      case IrKind::Case: {
        auto& c = statement.as<ir::Case>();
        // `kNoTarget` is not an offset. Looking it up would replace it with an ordinary index and
        // lose the default case.
        if (c.target != kNoTarget) c.target = statement_at(code, c.target);
        break;
      }
      case IrKind::Iterator: {
        auto& it = statement.as<ir::Iterator>();
        it.end = statement_at(code, it.end);
        break;
      }
      case IrKind::LabelTable:
        for (const ir::LabelEntry& e : statement.as<ir::LabelTable>().entries) {
          // When a name occurs twice, the later entry replaces the earlier one.
          code.labels[e.name] = statement_at(code, e.offset);
        }
        break;
      default: break;
    }
  }
}

}  // namespace

// A snapshot of the entries loaded so far; functions loaded later are not in it. Index 0 is not
// mapped. The first entry wins a shared index: if entries 4 and 9 both have native index 200, 200
// maps to 4.
NativeIndexMap build_native_index_map(const ClassDb& db) {
  NativeIndexMap map;
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    const ClassDbEntry& e = db.entries[i];
    if (e.kind != EntryKind::Function || !e.is_native_function() || e.native_index == 0) continue;
    map.try_emplace(e.native_index, static_cast<EntryIndex>(i));
  }
  return map;
}

CompileContext compile_context(ClassDb& db, const NativeIndexMap& natives, EntryIndex entry) {
  return CompileContext{db, entry, db.entry(entry).package, natives};
}

IrNode compile_token(CompileContext& ctx, const Token& token) {
  // The token at the cap is replaced whole and its arguments are not visited, which is what ends
  // the recursion.
  if (ctx.depth >= kMaxCompileDepth) return unsupported(token.op);
  DepthGuard guard(ctx.depth);
  if (token.native) {
    // A native without a known declaration still compiles to a call: the node carries its number
    // and an empty declaration.
    std::optional<StructId> declaration;
    if (const auto found = ctx.natives.find(*token.native); found != ctx.natives.end()) {
      declaration = StructId{found->second};
    }
    return ir::Native{*token.native, declaration, call_arguments(ctx, token)};
  }
  return compile_opcode(ctx, token);
}

IrBox compile_arg(CompileContext& ctx, const Token& token, std::size_t i) {
  // Too few arguments still give a complete node, with Nothing in the empty places.
  if (i >= token.args.size()) return box(ir::Nothing{});
  return box(compile_token(ctx, token.args[i]));
}

// `statements` and `offsets` run in parallel: element i of both comes from token i. With tokens at
// offsets 0, 4 and 9, a JumpIfNot to 9 ends up with target 2.
CompiledCode compile_function_body(CompileContext& ctx,
                                   const std::vector<package::Token>& tokens) {
  CompiledCode code;
  code.statements.reserve(tokens.size());
  code.offsets.reserve(tokens.size());
  for (const Token& token : tokens) {
    code.statements.push_back(compile_token(ctx, token));
    code.offsets.push_back(token.offset);
  }
  code.offset_map.reserve(tokens.size());
  // If two tokens share an offset, the later one wins.
  for (std::size_t i = 0; i < code.offsets.size(); ++i) code.offset_map[code.offsets[i]] = i;
  // Linking waits for the whole map because jumps may point forward.
  link_statements(code);
  return code;
}

SharedCode compile_entry(ClassDb& db, const NativeIndexMap& natives, EntryIndex entry) {
  // Hold the token list: compiling may load entries and move `db.entries`.
  const TokenList script = db.entry(entry).script;
  CompileContext ctx = compile_context(db, natives, entry);
  static const std::vector<package::Token> kNoTokens;
  // An entry without a script gives code with no statements, not a null pointer.
  return std::make_shared<const CompiledCode>(
      compile_function_body(ctx, script ? *script : kNoTokens));
}

// The key is the entry index alone, so a cache must stay with one database, and `natives` matters
// only on the first request for an entry. Later calls return the same shared code.
SharedCode CompiledCodeCache::get(ClassDb& db, const NativeIndexMap& natives, EntryIndex entry) {
  if (const auto found = bodies_.find(entry); found != bodies_.end()) return found->second;
  SharedCode code = compile_entry(db, natives, entry);
  bodies_.emplace(entry, code);
  return code;
}

// Never compiles: the result is null until `get` has been called for the entry.
SharedCode CompiledCodeCache::find(EntryIndex entry) const {
  const auto found = bodies_.find(entry);
  return found != bodies_.end() ? found->second : nullptr;
}

}  // namespace qv7::script
