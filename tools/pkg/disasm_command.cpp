/*
 * Lists script bytecode as text. cmd_disasm opens the package, picks the exports that belong to
 * the class asked for, decodes each with its class chain and walks the tokens of those that carry
 * a script. print_token_tree turns a token and its arguments into lines, with format_operand and
 * format_labels giving the text of the operands. The lines are gathered in one string, which
 * reaches `out` only at the end.
 */
#include "pkg/disasm_command.h"

#include <fmt/format.h>

#include <variant>

#include "core/debug_text.h"
#include "core/float_text.h"
#include "core/overload.h"
#include "package/load_warnings.h"
#include "package/object.h"
#include "pkg/exit_codes.h"
#include "pkg/game_object.h"

namespace qv7::pkg {
namespace {

namespace pk = package;

constexpr std::string_view kEveryExport = "*";

// The outer of an outer: a function declared in a state of the class.
bool is_within_two_outers(const pk::Package& p, std::size_t export_index, pk::ObjRef class_ref) {
  // A function of the class has the class as its outer; one inside a state has the state, whose
  // own outer is the class. Objects nested deeper do not match. A zero outer ends the search, so
  // it is not looked up further.
  const pk::ObjRef outer = p.exports[export_index].package;
  if (outer == class_ref) return true;
  return outer != 0 && pk::outer_of(p, outer) == class_ref;
}

// The script of a class, state or function; none for any other body.
const pk::StructData* scripted_structure(const pk::ObjectData& body) {
  // The pointer leads into `body`, so it is valid only as long as the decoded export lives.
  return std::visit(core::Overload{
                        [](const pk::object_data::Class& c) { return &c.structure; },
                        [](const pk::object_data::State& s) { return &s.structure; },
                        [](const pk::object_data::Function& f) { return &f.structure; },
                        [](const auto&) -> const pk::StructData* { return nullptr; },
                    },
                    body);
}

}  // namespace

std::vector<std::string> format_labels(const pk::Package& p,
                                       const std::vector<pk::operand::Label>& labels) {
  std::vector<std::string> texts;
  texts.reserve(labels.size());
  for (const pk::operand::Label& label : labels) {
    texts.push_back(fmt::format("{}@{:#x}", pk::name_text(p, label.name), label.offset));
  }
  return texts;
}

std::string format_operand(const pk::Package& p, const pk::Operand& operand) {
  namespace op = pk::operand;
  // There is no catch-all lambda here, so a new operand kind must get its own line before this
  // compiles.
  return std::visit(
      core::Overload{
          [&](const op::Obj& v) { return pk::object_path(p, v.value); },
          [&](const op::Name& v) { return fmt::format("'{}'", pk::name_text(p, v.value)); },
          [](const op::U8& v) { return fmt::format("{}", v.value); },
          [](const op::U16& v) { return fmt::format("{:#x}", v.value); },
          [](const op::I32& v) { return fmt::format("{}", v.value); },
          [](const op::F32& v) { return core::float_plain(v.value); },
          [](const op::Str& v) { return core::quoted(v.value); },
          [&](const op::Labels& v) {
            return fmt::format("{}", fmt::join(format_labels(p, v.value), ","));
          },
      },
      operand);
}

void print_token_tree(const pk::Package& p, const pk::Token& token, std::size_t depth,
                      std::string& listing) {
  const std::string head =
      token.native ? fmt::format("native {}", *token.native) : fmt::format("{:#04x}", token.op);
  std::string operands;
  for (std::size_t i = 0; i < token.operands.size(); ++i) {
    if (i > 0) operands += ' ';
    operands += format_operand(p, token.operands[i]);
  }
  // The empty string padded to `depth * 2` columns makes the indent: a token at offset 0x1c and
  // depth 2 starts with "001c", one blank and four more. Arguments follow their token, in order.
  fmt::format_to(std::back_inserter(listing), "{:04x} {:{}}{} {}\n", token.offset, "", depth * 2,
                 head, operands);
  for (const pk::Token& arg : token.args) print_token_tree(p, arg, depth + 1, listing);
}

CommandResult cmd_disasm(const std::string& folder, const std::string& package_name,
                         const std::string& class_name, std::ostream& out, std::ostream& err) {
  QV7_TRY(pk::PackageSet set, open_game_folder(folder, err));
  QV7_TRY(const pk::SharedPackage package, pk::load_named_package(set, package_name));
  const pk::Package& p = *package;

  const bool every_export = class_name == kEveryExport;
  pk::ObjRef class_ref = 0;
  if (!every_export) {
    // The lookup appends the kind, so a class name Door is sought as "Door@Class".
    const auto index = pk::find_export_by_path(p, fmt::format("{}@Class", class_name));
    if (!index) return core::Err{std::string("no such class")};
    class_ref = pk::export_ref(*index);
  }

  // Held back until every candidate has decoded: a failure prints nothing.
  std::string listing;
  for (std::size_t i = 0; i < p.exports.size(); ++i) {
    if (!every_export && pk::export_ref(i) != class_ref && !is_within_two_outers(p, i, class_ref)) {
      continue;
    }
    const pk::ClassChain chain = pk::class_of_export(set, p, i);
    // Candidates are decoded before it is known whether they have a script, so one that fails ends
    // the command even if it has none.
    auto decoded = pk::decode_export(p, i, *chain);
    if (!decoded.ok()) return core::Err{decoded.error().text()};
    const pk::StructData* structure = scripted_structure(decoded->body);
    if (!structure || structure->script.empty()) continue;
    fmt::format_to(std::back_inserter(listing), "\n== {} {} ({} bytes)\n",
                   pk::export_class_name(p, i), pk::object_path(p, pk::export_ref(i)),
                   structure->script_size);
    for (const pk::Token& token : structure->script) print_token_tree(p, token, 0, listing);
  }
  out << listing;
  return kExitOk;
}

}  // namespace qv7::pkg
