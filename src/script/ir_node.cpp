/*
 * Prints IR nodes for diagnostics and hands out their direct children for tree walks. Printing
 * takes the kind's name from a table, then visits the variant to append the fields; boxed and
 * listed children come back through write_debug, so one call prints a whole subtree. The child
 * walk goes one level only, and a visitor that wants the full tree calls it again on what it
 * receives. Both rest on IrKind and IrNode::Variant keeping the same order.
 */
#include "script/ir_node.h"

#include <array>
#include <string_view>

#include "core/overload.h"
#include "script/value_debug.h"

namespace qv7::script {
namespace {

// Indexed by IrKind, so the order must match the enum: Jump is kind 8 and its name stands at index
// 8. A missing name would still compile and leave a null pointer at the end, while one too many
// would not compile.
constexpr std::array<const char*, kIrKindCount> kKindNames = {
    "Local",          "Instance",        "Default",        "Const",
    "SelfObj",        "Nothing",         "EndParms",       "Let",
    "Jump",           "JumpIfNot",       "Return",         "ReturnNothing",
    "Stop",           "Switch",          "Case",           "GotoLabel",
    "LabelTable",     "Assert",          "Discard",        "Context",
    "ClassContext",   "ArrayElement",    "DynArrayElement", "DynArrayLength",
    "DynArrayInsert", "DynArrayRemove",  "StructMember",   "StructCmp",
    "Cast",           "DynamicCast",     "MetaCast",       "New",
    "Virtual",        "Global",          "Final",          "Native",
    "DelegateCall",   "DelegateValue",   "Iterator",       "IteratorNext",
    "IteratorPop",    "Unsupported",
};

// A boxed child as the node itself; a null box (only the default case's
// value) as None, a present optional one as Some(...).
auto optional_child(const IrBox& child) {
  // The closure keeps a reference to the box, so it must be written out while the node is alive;
  // write_fields uses it within the same expression. A case with target 9 and a value prints as
  // Case(9, Some(Local(0))).
  return [&child](core::DebugWriter& w) {
    if (!child) {
      w.word("None");
      return;
    }
    w.tuple("Some").item(*child).finish();
  };
}

// There is no catch-all here, so a kind added to the variant does not compile until its fields are
// listed. The printed form is not the whole node: ArrayElement leaves out its size and property,
// and Virtual and Global leave out their call-site cache.
void write_fields(core::DebugCompound& t, const IrNode::Variant& node) {
  std::visit(
      core::Overload{
          [&](const ir::Local& n) { t.item(n.slot); },
          [&](const ir::Instance& n) { t.item(n.slot); },
          [&](const ir::Default& n) { t.item(n.slot); },
          [&](const ir::Const& n) { t.item(n.value); },
          [&](const ir::SelfObj&) {},
          [&](const ir::Nothing&) {},
          [&](const ir::EndParms&) {},
          [&](const ir::Let& n) { t.item(n.place).item(n.value); },
          [&](const ir::Jump& n) { t.item(n.target); },
          [&](const ir::JumpIfNot& n) { t.item(n.target).item(n.condition); },
          [&](const ir::Return& n) { t.item(n.value); },
          [&](const ir::ReturnNothing&) {},
          [&](const ir::Stop&) {},
          [&](const ir::Switch& n) { t.item(n.value); },
          [&](const ir::Case& n) { t.item(n.target).item(optional_child(n.value)); },
          [&](const ir::GotoLabel& n) { t.item(n.label); },
          [&](const ir::LabelTable& n) {
            // Entries print as tuples with an empty name, holding the label's name and its raw
            // code offset rather than a statement index.
            t.item(core::debug_list(n.entries, [](core::DebugWriter& w, const ir::LabelEntry& e) {
              w.tuple("").item(e.name).item(e.offset).finish();
            }));
          },
          [&](const ir::Assert& n) { t.item(n.line).item(n.condition); },
          [&](const ir::Discard& n) { t.item(n.expression); },
          [&](const ir::Context& n) { t.item(n.object).item(n.member); },
          [&](const ir::ClassContext& n) { t.item(n.class_ref).item(n.member); },
          [&](const ir::ArrayElement& n) { t.item(n.index).item(n.array); },
          [&](const ir::DynArrayElement& n) { t.item(n.index).item(n.array); },
          [&](const ir::DynArrayLength& n) { t.item(n.array); },
          [&](const ir::DynArrayInsert& n) { t.item(n.array).item(n.index).item(n.count); },
          [&](const ir::DynArrayRemove& n) { t.item(n.array).item(n.index).item(n.count); },
          [&](const ir::StructMember& n) { t.item(n.slot).item(n.struct_value); },
          [&](const ir::StructCmp& n) { t.item(n.equal).item(n.left).item(n.right); },
          [&](const ir::Cast& n) { t.item(n.code).item(n.expression); },
          [&](const ir::DynamicCast& n) { t.item(n.class_id).item(n.expression); },
          [&](const ir::MetaCast& n) { t.item(n.class_id).item(n.expression); },
          [&](const ir::New& n) { t.item(n.arguments); },
          [&](const ir::Virtual& n) { t.item(n.function).item(n.arguments); },
          [&](const ir::Global& n) { t.item(n.function).item(n.arguments); },
          [&](const ir::Final& n) { t.item(n.function).item(n.arguments); },
          [&](const ir::Native& n) { t.item(n.index).item(n.declaration).item(n.arguments); },
          [&](const ir::DelegateCall& n) {
            t.item(n.delegate).item(n.function).item(n.arguments);
          },
          [&](const ir::DelegateValue& n) { t.item(n.function); },
          [&](const ir::Iterator& n) { t.item(n.call).item(n.end); },
          [&](const ir::IteratorNext&) {},
          [&](const ir::IteratorPop&) {},
          [&](const ir::Unsupported& n) { t.item(n.opcode); },
      },
      node);
}

}  // namespace

// A node without children makes no call to the visitor, and a call's arguments follow any boxed
// child, as with DelegateCall's delegate. The references passed on point into the node, so they
// last no longer than it does.
void for_each_child(const IrNode& node, const std::function<void(const IrNode&)>& visit) {
  auto one = [&](const IrBox& child) {
    // The default case has a null value, and dereferencing it would be undefined.
    if (child) visit(*child);
  };
  // A list holds its nodes by value, so its elements need no null check.
  auto all = [&](const IrList& children) {
    for (const IrNode& child : children) visit(child);
  };
  // The last handler accepts every kind not named before it. A new kind that has children
  // therefore compiles without an entry here, but its children would be silently left out of every
  // walk.
  std::visit(core::Overload{
                 [&](const ir::Let& n) { one(n.place), one(n.value); },
                 [&](const ir::JumpIfNot& n) { one(n.condition); },
                 [&](const ir::Return& n) { one(n.value); },
                 [&](const ir::Switch& n) { one(n.value); },
                 [&](const ir::Case& n) { one(n.value); },
                 [&](const ir::GotoLabel& n) { one(n.label); },
                 [&](const ir::Assert& n) { one(n.condition); },
                 [&](const ir::Discard& n) { one(n.expression); },
                 [&](const ir::Context& n) { one(n.object), one(n.member); },
                 [&](const ir::ClassContext& n) { one(n.class_ref), one(n.member); },
                 [&](const ir::ArrayElement& n) { one(n.index), one(n.array); },
                 [&](const ir::DynArrayElement& n) { one(n.index), one(n.array); },
                 [&](const ir::DynArrayLength& n) { one(n.array); },
                 [&](const ir::DynArrayInsert& n) { one(n.array), one(n.index), one(n.count); },
                 [&](const ir::DynArrayRemove& n) { one(n.array), one(n.index), one(n.count); },
                 [&](const ir::StructMember& n) { one(n.struct_value); },
                 [&](const ir::StructCmp& n) { one(n.left), one(n.right); },
                 [&](const ir::Cast& n) { one(n.expression); },
                 [&](const ir::DynamicCast& n) { one(n.expression); },
                 [&](const ir::MetaCast& n) { one(n.expression); },
                 [&](const ir::New& n) { all(n.arguments); },
                 [&](const ir::Virtual& n) { all(n.arguments); },
                 [&](const ir::Global& n) { all(n.arguments); },
                 [&](const ir::Final& n) { all(n.arguments); },
                 [&](const ir::Native& n) { all(n.arguments); },
                 [&](const ir::DelegateCall& n) { one(n.delegate), all(n.arguments); },
                 [&](const ir::Iterator& n) { one(n.call); },
                 [](const auto&) {},  // kinds without children
             },
             node.node);
}

const char* ir_kind_name(IrKind kind) {
  // A number outside the enum yields "?" instead of reading past the table, so diagnostics can
  // print a damaged kind.
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : "?";
}

// Children are destroyed along with the node that owns them, so destruction recurses as deep as
// the tree.
IrNode::~IrNode() = default;

// Must not return: as() dereferences its null pointer straight after this call.
void IrNode::wrong_kind() const {
  core::fatal(std::string("IrNode: wrong kind, node is ") + ir_kind_name(kind()));
}

void write_debug(core::DebugWriter& w, const IrNode& node) {
  // Kinds without fields print as the bare word, as Empty does for values.
  core::DebugCompound t = w.tuple(ir_kind_name(node.kind()));
  // Fields go in between opening the tuple and finishing it, and children nest through the same
  // function: a JumpIfNot to statement 7 on local 0 gives JumpIfNot(7, Local(0)).
  write_fields(t, node.node);
  t.finish();
}

// Chosen for boxed fields, so a child prints as the node itself, without the Some(...) that
// optional_child adds.
void write_debug(core::DebugWriter& w, const IrBox& node) {
  if (!node) {
    w.word("None");
    return;
  }
  write_debug(w, *node);
}

std::string debug_text(const IrNode& node) { return core::debug_string(node); }

}  // namespace qv7::script
