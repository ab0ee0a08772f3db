#pragma once
// IrNode: one node of compiled script code. The compiler (script/compile.h)
// turns each bytecode statement into a tree of these, with every reference
// already resolved, so the executor never looks at bytecode again.
//
// A node is a tagged union of 42 kinds; the kind's number is its position in
// `IrNode::Variant` and in `IrKind`. A node owns its children: a single child
// is boxed (`IrBox`), a list of children is an `IrList`. Nodes are move-only.
//
//   const IrNode& n = code.statements[i];
//   switch (n.kind()) {
//     case IrKind::Jump: pc = n.as<ir::Jump>().target; break;
//     ...
//   }
//
// The debugging form is the kind's name followed by its fields in
// parentheses, as for values: Jump(12), Cast(83, Local(0)),
// Native(129, Some(StructId(40)), [Local(0), Local(1)]). It is only used in
// diagnostics.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/debug_fmt.h"
#include "core/fatal.h"
#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {

struct IrNode;
// A child expression. Never null, except where a field says it may be.
using IrBox = std::unique_ptr<IrNode>;
using IrList = std::vector<IrNode>;

// The target of the default case, which has no next case.
inline constexpr StatementIndex kNoTarget = std::numeric_limits<StatementIndex>::max();

namespace ir {

struct Local {
  SlotIndex slot = 0;
};
struct Instance {
  SlotIndex slot = 0;
};
struct Default {
  SlotIndex slot = 0;
};
struct Const {
  Value value;
};
struct SelfObj {};
struct Nothing {};
struct EndParms {};
struct Let {
  IrBox place;
  IrBox value;
};
struct Jump {
  StatementIndex target = 0;
};
struct JumpIfNot {
  StatementIndex target = 0;
  IrBox condition;
};
struct Return {
  IrBox value;
};
struct ReturnNothing {};
struct Stop {};
struct Switch {
  IrBox value;
};
struct Case {
  StatementIndex target = 0;  // the next case; kNoTarget for the default case
  IrBox value;                // null for the default case
  bool is_default() const { return value == nullptr; }
};
struct GotoLabel {
  IrBox label;
};
struct LabelEntry {
  Name name;
  std::uint32_t offset = 0;  // a code offset, resolved into CompiledCode::labels
};
struct LabelTable {
  std::vector<LabelEntry> entries;
};
struct Assert {
  std::uint16_t line = 0;
  IrBox condition;
};
struct Discard {
  IrBox expression;
};
struct Context {
  IrBox object;
  IrBox member;
};
struct ClassContext {
  IrBox class_ref;
  IrBox member;
};
struct ArrayElement {
  IrBox index;
  IrBox array;
  // The array property's declared element count and name, for the bounds
  // check; size 0 when the compiler could not tell which property it is.
  std::uint64_t size = 0;
  Name property;
};
struct DynArrayElement {
  IrBox index;
  IrBox array;
};
struct DynArrayLength {
  IrBox array;
};
struct DynArrayInsert {
  IrBox array;
  IrBox index;
  IrBox count;
};
struct DynArrayRemove {
  IrBox array;
  IrBox index;
  IrBox count;
};
struct StructMember {
  SlotIndex slot = 0;
  IrBox struct_value;
};
struct StructCmp {
  bool equal = true;  // == when true, != when false
  IrBox left;
  IrBox right;
};
struct Cast {
  std::uint8_t code = 0;
  IrBox expression;
};
struct DynamicCast {
  std::optional<StructId> class_id;
  IrBox expression;
};
struct MetaCast {
  std::optional<StructId> class_id;
  IrBox expression;
};
struct New {
  IrList arguments;  // every argument, end-of-parameters markers included
};
// A call site's answer for the receiver it saw last: the function its name
// found for that state (Virtual calls only) and class. Entries never change
// after loading, so an answer holds for as long as its key matches.
// Holds entry indices.
struct CallSiteCache {
  bool filled = false;
  std::optional<std::uint32_t> state;
  std::optional<std::uint32_t> cls;
  std::optional<std::uint32_t> function;
};
struct Virtual {
  Name function;
  IrList arguments;
  mutable CallSiteCache cache{};
};
struct Global {
  Name function;
  IrList arguments;
  mutable CallSiteCache cache{};
};
struct Final {
  StructId function;
  IrList arguments;
};
struct Native {
  std::uint16_t index = 0;
  std::optional<StructId> declaration;  // none: fails when run
  IrList arguments;
};
struct DelegateCall {
  IrBox delegate;
  Name function;
  IrList arguments;
};
struct DelegateValue {
  Name function;
};
struct Iterator {
  IrBox call;
  StatementIndex end = 0;
};
struct IteratorNext {};
struct IteratorPop {};
struct Unsupported {
  std::uint8_t opcode = 0;
};

}  // namespace ir

// The kinds, in the order of IrNode::Variant.
enum class IrKind : std::uint8_t {
  Local,
  Instance,
  Default,
  Const,
  SelfObj,
  Nothing,
  EndParms,
  Let,
  Jump,
  JumpIfNot,
  Return,
  ReturnNothing,
  Stop,
  Switch,
  Case,
  GotoLabel,
  LabelTable,
  Assert,
  Discard,
  Context,
  ClassContext,
  ArrayElement,
  DynArrayElement,
  DynArrayLength,
  DynArrayInsert,
  DynArrayRemove,
  StructMember,
  StructCmp,
  Cast,
  DynamicCast,
  MetaCast,
  New,
  Virtual,
  Global,
  Final,
  Native,
  DelegateCall,
  DelegateValue,
  Iterator,
  IteratorNext,
  IteratorPop,
  Unsupported,
};

inline constexpr std::size_t kIrKindCount = 42;

// "Local", "Instance", ... "Unsupported".
const char* ir_kind_name(IrKind kind);

namespace ir_detail {
template <class T, class Variant>
struct IsAlternative;
template <class T, class... Alternatives>
struct IsAlternative<T, std::variant<Alternatives...>>
    : std::disjunction<std::is_same<T, Alternatives>...> {};
}  // namespace ir_detail

struct IrNode {
  using Variant =
      std::variant<ir::Local, ir::Instance, ir::Default, ir::Const, ir::SelfObj, ir::Nothing,
                   ir::EndParms, ir::Let, ir::Jump, ir::JumpIfNot, ir::Return,
                   ir::ReturnNothing, ir::Stop, ir::Switch, ir::Case, ir::GotoLabel,
                   ir::LabelTable, ir::Assert, ir::Discard, ir::Context, ir::ClassContext,
                   ir::ArrayElement, ir::DynArrayElement, ir::DynArrayLength,
                   ir::DynArrayInsert, ir::DynArrayRemove, ir::StructMember, ir::StructCmp,
                   ir::Cast, ir::DynamicCast, ir::MetaCast, ir::New, ir::Virtual, ir::Global,
                   ir::Final, ir::Native, ir::DelegateCall, ir::DelegateValue, ir::Iterator,
                   ir::IteratorNext, ir::IteratorPop, ir::Unsupported>;
  template <class T>
  static constexpr bool is_kind = ir_detail::IsAlternative<T, Variant>::value;

  Variant node;

  IrNode() : node(ir::Nothing{}) {}
  // From the fields of any kind, so a kind converts where a node is wanted.
  template <class Kind>
  requires(is_kind<std::remove_cvref_t<Kind>>) IrNode(Kind&& kind)
      : node(std::forward<Kind>(kind)) {}
  IrNode(IrNode&&) noexcept = default;
  IrNode& operator=(IrNode&&) noexcept = default;
  IrNode(const IrNode&) = delete;
  IrNode& operator=(const IrNode&) = delete;
  ~IrNode();

  IrKind kind() const { return static_cast<IrKind>(node.index()); }
  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(node);
  }
  // The fields of the kind the node holds; another kind is a broken
  // invariant.
  template <class Kind>
  const Kind& as() const {
    const Kind* fields = std::get_if<Kind>(&node);
    if (fields == nullptr) wrong_kind();
    return *fields;
  }
  template <class Kind>
  Kind& as() {
    Kind* fields = std::get_if<Kind>(&node);
    if (fields == nullptr) wrong_kind();
    return *fields;
  }
  template <class Kind>
  const Kind* get_if() const {
    return std::get_if<Kind>(&node);
  }

 private:
  [[noreturn]] void wrong_kind() const;
};

static_assert(std::variant_size_v<IrNode::Variant> == kIrKindCount);

// A boxed node of that kind.
template <class Kind>
IrBox box(Kind&& kind) {
  return std::make_unique<IrNode>(std::forward<Kind>(kind));
}

// Calls `visit` with every direct child of the node, in field order (a
// list's elements in order; the default case's absent value is skipped).
// For walks over all compiled code, such as counting Unsupported nodes.
void for_each_child(const IrNode& node, const std::function<void(const IrNode&)>& visit);

// The debugging form, one line.
std::string debug_text(const IrNode& node);
void write_debug(core::DebugWriter& w, const IrNode& node);
void write_debug(core::DebugWriter& w, const IrBox& node);  // "None" when null

}  // namespace qv7::script
