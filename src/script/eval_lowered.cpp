// Statement values over their lowered form (script/lowered.h): locals,
// constants, the running object's properties and calls, with each call's
// arguments evaluated straight where the callee reads them, a script body's
// frame or a native's argument buffer. Each step is the one the evaluator
// takes for the same node (eval.cpp, eval_calls.cpp); whatever is rare
// (traces, override natives, out-parameters, the depth limit, short-circuit
// operators, every other kind of node) goes through the evaluator itself.

#include "script/eval_lowered.h"

#include <utility>

#include "script/argument_values.h"
#include "script/call_internal.h"
#include "script/class_loading.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/eval_operators.h"
#include "script/memory_budget.h"
#include "script/objects.h"
#include "script/quick_body.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// What a local past the frame's end reads as. At namespace scope, so that
// reading it costs no initialisation test.
const Value kLoweredMissingLocal;

bool run_called_body(Vm& vm, const FunctionSignature& sig, CallFrame& frame,
                     std::optional<ScriptError>& error, Value& out);

class LoweredEvaluator {
 public:
  LoweredEvaluator(Vm& vm, const LoweredCode& code, CallFrame& frame,
                   std::optional<ScriptError>& error)
      : vm_(vm), code_(code), frame_(frame), error_(error) {}

  bool eval(const LoweredExpr& e, Value& out) {
    // Ahead of the switch, so that an operator or a call is passed on
    // before the evaluator's own set-up.
    if (e.kind == LoweredExpr::Kind::Operator) return operator_call(e, out);
    if (e.kind == LoweredExpr::Kind::Call) {
      if (e.form == LoweredExpr::Form::Body) {
        return call_body(e, e.function, *e.signature, frame_.self_object, out);
      }
      return call(e, e.function, frame_.self_object, out);
    }
    switch (e.kind) {
      case LoweredExpr::Kind::Local:
        if (e.slot < frame_.locals.size()) {
          out = frame_.locals[e.slot];
        } else {
          out = Value();
        }
        return true;
      case LoweredExpr::Kind::Const: out = *e.constant; return true;
      case LoweredExpr::Kind::Instance:
        if (const std::vector<Value>* values = self_values(); values && e.slot < values->size()) {
          out = (*values)[e.slot];
          return true;
        }
        return through_evaluator(e, out);
      case LoweredExpr::Kind::Call: return call(e, e.function, frame_.self_object, out);
      case LoweredExpr::Kind::Virtual:
      case LoweredExpr::Kind::Global: return call_by_name(e, out);
      case LoweredExpr::Kind::Context: return context_property(e, out);
      case LoweredExpr::Kind::Operator: return operator_call(e, out);
      case LoweredExpr::Kind::Node: return through_evaluator(e, out);
    }
    return through_evaluator(e, out);
  }

  // A Virtual or Global call, through the call site's cache.
  [[gnu::noinline]] bool call_by_name(const LoweredExpr& e, Value& out) {
    const SResult<EntryIndex> function =
        e.kind == LoweredExpr::Kind::Virtual
            ? virtual_call_target(vm_, e.node->as<ir::Virtual>(), frame_.self_object)
            : global_call_target(vm_, e.node->as<ir::Global>(), frame_.self_object);
    if (!function.ok()) return fail(function.error());
    return call(e, *function, frame_.self_object, out);
  }

  // The value of `object.property`: None's property reads as an empty value.
  [[gnu::noinline]] bool context_property(const LoweredExpr& e, Value& out) {
    std::optional<ObjId> object;
    if (!context_object(e.object, object)) return false;
    if (!object) {
      out = Value();
      return true;
    }
    const std::vector<Value>* values = vm_.db.objects.at(*object).live_values();
    if (values != nullptr && e.slot < values->size()) {
      out = (*values)[e.slot];
    } else {
      out = class_object_property(vm_.db, *object, e.slot);
    }
    return true;
  }

  // A statement's value: as eval, with the two-operand call over calls that
  // ends most recursive bodies passed on at once.
  bool statement_value(const LoweredExpr& e, Value& out) {
    if (e.kind == LoweredExpr::Kind::Operator && !e.simple) return operator_pair(e, out);
    return eval(e, out);
  }

  // As statement_value, for a body's closing return, with the two-operand
  // call worked out here rather than in a function of its own.
  [[gnu::always_inline]] bool closing_value(const LoweredExpr& e, Value& out) {
    if (e.kind == LoweredExpr::Kind::Operator && !e.simple) return pair_value(e, out);
    return eval(e, out);
  }

  // The object the object part of `object.member` names, made ready for
  // access; none, with "accessed none" logged, when it names nothing usable.
  bool context_object(std::uint32_t expression, std::optional<ObjId>& object) {
    Value value;
    if (!eval(code_.expressions[expression], value)) return false;
    if (value.is(ValueTag::Object)) {
      if (const std::optional<ObjId> o = value.as_object()) {
        if (instantiate_object(vm_.db, *o, vm_.actor_class)) {
          object = o;
          return true;
        }
      }
    }
    log_accessed_none(vm_, frame_);
    object.reset();
    return true;
  }

 private:
  std::vector<Value>* self_values() {
    if (!frame_.self_object) return nullptr;
    return vm_.db.objects.at(*frame_.self_object).live_values();
  }

  bool fail(ScriptError error) {
    error_ = std::move(error);
    return false;
  }

  // A native called directly, as call_function calls it: the memory
  // budget's throw disarmed while it runs.
  NativeResult run_native(NativeFn native, std::optional<ObjId> receiver, std::span<Value> args) {
    return call_counting([&] { return native(vm_, receiver, args); });
  }

  bool take_result(NativeResult result, Value& out) {
    if (!result.ok()) return fail(std::move(result).error());
    out = std::move(*result);
    return true;
  }

  [[gnu::noinline]] bool through_evaluator(const LoweredExpr& e, Value& out) {
    return take_result(evaluate_expression(vm_, *e.node, frame_, no_context()), out);
  }

  // Argument i's expression; null when it is omitted.
  static const LoweredExpr* argument_expr(const LoweredExpr& e, std::size_t i) {
    return i < e.argument_count ? e.argument_list[i] : nullptr;
  }

  // Argument i of the call, into `out`; an omitted one leaves `out` as it is.
  bool argument(const LoweredExpr& e, std::size_t i, Value& out) {
    const LoweredExpr* x = argument_expr(e, i);
    return x == nullptr || eval(*x, out);
  }

  bool call(const LoweredExpr& e, EntryIndex function, std::optional<ObjId> receiver,
            Value& out) {
    const FunctionSignature& sig = signature_of(vm_, function);
    const bool short_circuit = e.argument_count >= 2 && (vm_.and_and_function == function ||
                                                         vm_.or_or_function == function);
    if (sig.has_out_params) return call_with_out_params(e, function, sig, receiver, out);
    if (short_circuit) return through_evaluator(e, out);
    if (sig.is_native) return call_native(e, function, sig, receiver, out);
    if (!sig.params_distinct) return through_evaluator(e, out);
    // Nothing of the above changes between calls: a Final call takes the
    // body's way directly from now on.
    if (e.kind == LoweredExpr::Kind::Call) {
      e.signature = &sig;
      e.binds_all = binds_every_parameter(e, sig);
      e.form = LoweredExpr::Form::Body;
    }
    return call_body(e, function, sig, receiver, out);
  }

  // A call with out-parameters, as the evaluator makes it (call_from_expression),
  // when every out argument is a local or a property of the running object:
  // the arguments in order, an out argument's value read where it lives,
  // then the call, then each out argument's final value written back in
  // order. A store finds its place afresh, as a Place does, and is dropped
  // where it no longer fits. Any other out argument goes through the
  // evaluator.
  [[gnu::noinline]] bool call_with_out_params(const LoweredExpr& e, EntryIndex function,
                                              const FunctionSignature& sig,
                                              std::optional<ObjId> receiver, Value& out) {
    const std::size_t count = sig.params.size();
    for (std::size_t i = 0; i < count; ++i) {
      const LoweredExpr* argument = argument_expr(e, i);
      if (!sig.params[i].is_out() || argument == nullptr) continue;
      if (argument->kind != LoweredExpr::Kind::Local &&
          argument->kind != LoweredExpr::Kind::Instance) {
        return through_evaluator(e, out);
      }
    }
    ArgumentValues values(count);
    for (std::size_t i = 0; i < count; ++i) {
      const LoweredExpr* argument = argument_expr(e, i);
      if (argument == nullptr) {
        if (!sig.is_native) values[i] = default_value_of(sig.params[i].type, vm_.db);
        continue;
      }
      if (!sig.params[i].is_out()) {
        if (!eval(*argument, values[i])) return false;
      } else if (const Value* place = simple_place(*argument)) {
        values[i] = *place;
      }
    }
    const NativeFn native = direct_native_writing_out(vm_, sig, function);
    NativeResult result = native != nullptr ? run_native(native, receiver, values.span())
                                            : call_function(vm_, function, receiver, values.span());
    if (!result.ok()) return fail(std::move(result).error());
    for (std::size_t i = 0; i < count; ++i) {
      const LoweredExpr* argument = argument_expr(e, i);
      if (!sig.params[i].is_out() || argument == nullptr) continue;
      if (Value* place = simple_place(*argument)) *place = std::move(values[i]);
    }
    out = std::move(*result);
    return true;
  }

  // Where a Local or Instance expression's value lives now: null for a
  // local past the frame's end, a property the object has no live value
  // for, or no object.
  Value* simple_place(const LoweredExpr& x) {
    if (x.kind == LoweredExpr::Kind::Local) {
      return x.slot < frame_.locals.size() ? &frame_.locals[x.slot] : nullptr;
    }
    if (!frame_.self_object || frame_.self_object->index >= vm_.db.objects.size()) return nullptr;
    std::vector<Value>* values = vm_.db.objects.at(*frame_.self_object).live_values();
    return values != nullptr && x.slot < values->size() ? &(*values)[x.slot] : nullptr;
  }

  // Whether the call has one argument per parameter of `sig`, none omitted.
  bool binds_every_parameter(const LoweredExpr& e, const FunctionSignature& sig) const {
    if (e.argument_count != sig.param_count) return false;
    for (std::size_t i = 0; i < e.argument_count; ++i) {
      if (e.argument_list[i] == nullptr) return false;
    }
    return true;
  }

  // Where a Local, Const or own-property operand's value lives, for reading
  // in place; null for every other kind, and where the read would not be a
  // plain one.
  [[gnu::always_inline]] const Value* peek(const LoweredExpr* argument) {
    if (argument == nullptr) return nullptr;
    const LoweredExpr& e = *argument;
    switch (e.kind) {
      case LoweredExpr::Kind::Local:
        return e.slot < frame_.locals.size() ? &frame_.locals[e.slot] : &kLoweredMissingLocal;
      case LoweredExpr::Kind::Const: return e.constant;
      case LoweredExpr::Kind::Instance: {
        const std::vector<Value>* values = self_values();
        return values && e.slot < values->size() ? &(*values)[e.slot] : nullptr;
      }
      default: return nullptr;
    }
  }

  // As peek, for an operand resolved when the expression was lowered.
  [[gnu::always_inline]] const Value* peek_operand(const LoweredOperand& operand) {
    switch (operand.kind) {
      case LoweredOperand::Kind::Local:
        return operand.slot < frame_.locals.size() ? &frame_.locals[operand.slot]
                                                   : &kLoweredMissingLocal;
      case LoweredOperand::Kind::Const: return operand.constant;
      case LoweredOperand::Kind::Instance: {
        const std::vector<Value>* values = self_values();
        return values && operand.slot < values->size() ? &(*values)[operand.slot] : nullptr;
      }
    }
    return nullptr;
  }

  // A core operator over two operands read in place: nothing runs between
  // the two reads, so they see what copies would. Empty when the call must
  // go the normal way.
  OperatorResult operator_in_place(const LoweredExpr& e, EntryIndex function,
                                   const FunctionSignature& sig) {
    if (e.argument_count != 2 || sig.params.size() != 2) return {};
    const Value* a = peek(e.argument_list[0]);
    if (a == nullptr) return {};
    const Value* b = peek(e.argument_list[1]);
    if (b == nullptr) return {};
    const NativeFn native = direct_native(vm_, sig, function);
    if (native == nullptr) return {};
    return compute_operator(operator_of(vm_, function, native), *a, *b);
  }

  // Whether an Operator call's function is a plain native of two
  // parameters taking its operands as values (not a short-circuit operator,
  // no out-parameters): what call() finds on each call, found once, since
  // signatures never change.
  LoweredExpr::Form operator_form(const LoweredExpr& e) {
    if (e.form == LoweredExpr::Form::Unknown) {
      const FunctionSignature& sig = signature_of(vm_, e.function);
      const bool short_circuit =
          vm_.and_and_function == e.function || vm_.or_or_function == e.function;
      const bool pair =
          sig.is_native && !sig.has_out_params && !short_circuit && sig.params.size() == 2;
      e.form = pair ? LoweredExpr::Form::Pair : LoweredExpr::Form::Other;
    }
    return e.form;
  }

  [[gnu::noinline]] NativeFn find_native(const LoweredExpr& e) {
    if (operator_form(e) != LoweredExpr::Form::Pair) return nullptr;
    return remember_native(vm_, signature_of(vm_, e.function), e.function, e);
  }

  // Whether the handler an Operator call remembers is still the one
  // registered for its function: no registration since it was found.
  [[gnu::always_inline]] bool remembered_native_current(const LoweredExpr& e) {
    return e.epoch == vm_.native_epoch;
  }

  // Whether the handler an Operator call remembers may be called directly
  // now, without looking anything up.
  [[gnu::always_inline]] bool remembered_native_ready(const LoweredExpr& e) {
    return direct_calls_allowed(vm_) && remembered_native_current(e);
  }

  // The handler an Operator call may call directly now, `e.core_operator`
  // telling which core operator it is, found again when the remembered one
  // is no longer registered. Null when the call must go the normal way.
  [[gnu::always_inline]] NativeFn ready_native(const LoweredExpr& e) {
    if (!direct_calls_allowed(vm_)) return nullptr;
    return remembered_native_current(e) ? e.handler : find_native(e);
  }

  // A two-operand call: operands read in place or evaluated into two Values
  // of this frame, the operator computed on them when it applies to their
  // kinds, else the native called on them; otherwise the call goes on as
  // call() would take it.
  [[gnu::noinline]] bool operator_call(const LoweredExpr& e, Value& out) {
    // The common case first, with nothing called on its way, so that it
    // needs none of the set-up the other ways take: operands in the frame
    // (one test of its size for both) or constants, the remembered native
    // still ready.
    if (e.locals_needed <= frame_.locals.size() && remembered_native_ready(e)) {
      const Value* locals = frame_.locals.data();
      const Value& a = *frame_operand(e.a, locals);
      const Value& b = *frame_operand(e.b, locals);
      const OperatorResult r = compute_operator(e.core_operator, a, b);
      if (r.kind != ValueTag::Empty) {
        store_operator(out, r);
        return true;
      }
      return native_on_copies(e, e.handler, a, b, out);
    }
    if (!e.simple) return operator_pair(e, out);
    return operator_in_place_slow(e, out);
  }

  // operator_call's every other case over simple operands: the first run,
  // operands not both in the frame, operands of other kinds, and calls that
  // must go the normal way.
  [[gnu::noinline]] bool operator_in_place_slow(const LoweredExpr& e, Value& out) {
    const Value* a = peek_operand(e.a);
    const Value* b = peek_operand(e.b);
    if (a != nullptr && b != nullptr) {
      if (const NativeFn native = ready_native(e)) {
        const OperatorResult r = compute_operator(e.core_operator, *a, *b);
        if (r.kind != ValueTag::Empty) {
          store_operator(out, r);
          return true;
        }
        return native_on_copies(e, native, *a, *b, out);
      }
    }
    return call(e, e.function, frame_.self_object, out);
  }

  // The native over copies of the simple operator call's two operands,
  // read in place (as `a` and `b`), as a call passes them; a text native
  // is lent them instead.
  [[gnu::noinline]] bool native_on_copies(const LoweredExpr& e, NativeFn native, const Value& a,
                                          const Value& b, Value& out) {
    if (text_native_of(vm_, e.function, native) != TextNative::None) {
      const Lent lent[2] = {lend(e.a), lend(e.b)};
      return call_lent(native, lent, frame_.self_object, out);
    }
    Value pair[2] = {a, b};
    return take_result(run_native(native, frame_.self_object, std::span<Value>(pair, 2)), out);
  }

  // An operand lent to a text native for one call rather than copied into
  // its arguments: where it lives when it can be moved out for the call and
  // back after it (a local in the frame, a property of the running object),
  // else the value to copy (a constant, a local past the frame's end, an
  // omitted argument). Neither when it is of a kind that must be evaluated.
  struct Lent {
    Value* place = nullptr;
    const Value* value = nullptr;
    bool ready() const { return place != nullptr || value != nullptr; }
  };
  static constexpr std::size_t kMostLent = 4;

  Lent lend(const LoweredOperand& operand) {
    switch (operand.kind) {
      case LoweredOperand::Kind::Local:
        if (operand.slot < frame_.locals.size()) return {&frame_.locals[operand.slot], nullptr};
        return {nullptr, &kLoweredMissingLocal};
      case LoweredOperand::Kind::Const: return {nullptr, operand.constant};
      case LoweredOperand::Kind::Instance: {
        std::vector<Value>* values = self_values();
        if (values != nullptr && operand.slot < values->size()) {
          return {&(*values)[operand.slot], nullptr};
        }
        return {};
      }
    }
    return {};
  }

  // Argument i of the call, to lend.
  Lent lend_argument(const LoweredExpr& e, std::size_t i) {
    const LoweredExpr* argument = argument_expr(e, i);
    if (argument == nullptr) return {nullptr, &kLoweredMissingLocal};
    const LoweredExpr& x = *argument;
    switch (x.kind) {
      case LoweredExpr::Kind::Local:
        return lend(LoweredOperand{LoweredOperand::Kind::Local, x.slot, nullptr, 0});
      case LoweredExpr::Kind::Const: return {nullptr, x.constant};
      case LoweredExpr::Kind::Instance:
        return lend(LoweredOperand{LoweredOperand::Kind::Instance, x.slot, nullptr, 0});
      default: return {};
    }
  }

  // A text native (core_text_native_of) called on operands lent to it:
  // each one that lives somewhere is moved into the arguments and back once
  // the native returns, so a long text is not copied on every call, and what
  // the native learns of it (its TextForm) stays with it for the next. An
  // operand given twice is moved once and copied for its other use. These
  // natives only read their arguments and run no script, and nothing runs
  // between reading the operands and the call, so the native sees what
  // copies would show it.
  [[gnu::noinline]] bool call_lent(NativeFn native, std::span<const Lent> lent,
                                   std::optional<ObjId> receiver, Value& out) {
    ArgumentValues args(lent.size());
    // Which arguments were moved in, and so go back, even when the native
    // throws (out of memory).
    struct GiveBack {
      std::span<const Lent> lent;
      ArgumentValues& args;
      bool moved[kMostLent] = {};
      ~GiveBack() {
        for (std::size_t i = 0; i < lent.size(); ++i) {
          if (moved[i]) *lent[i].place = std::move(args[i]);
        }
      }
    } give_back{lent, args};
    for (std::size_t i = 0; i < lent.size(); ++i) {
      if (lent[i].place == nullptr) {
        args[i] = *lent[i].value;
        continue;
      }
      std::size_t first = i;
      for (std::size_t j = 0; j < i; ++j) {
        if (lent[j].place == lent[i].place) first = j;
      }
      if (first < i) {
        args[i] = args[first];
      } else {
        args[i] = std::move(*lent[i].place);
        give_back.moved[i] = true;
      }
    }
    NativeResult result = native(vm_, receiver, args.span());
    return take_result(std::move(result), out);
  }

  // A call of a text native whose arguments are all locals, constants or
  // properties of the running object, lent to it; false in `lent_all` (and
  // nothing done) when some argument must be evaluated.
  bool call_native_lending(const LoweredExpr& e, EntryIndex function,
                           const FunctionSignature& sig, std::optional<ObjId> receiver,
                           Value& out, bool& lent_all) {
    lent_all = false;
    const std::size_t count = sig.params.size();
    if (count > kMostLent) return false;
    const NativeFn native = direct_native(vm_, sig, function);
    if (native == nullptr || text_native_of(vm_, function, native) == TextNative::None) {
      return false;
    }
    Lent lent[kMostLent];
    for (std::size_t i = 0; i < count; ++i) {
      lent[i] = lend_argument(e, i);
      if (!lent[i].ready()) return false;
    }
    lent_all = true;
    return call_lent(native, std::span<const Lent>(lent, count), receiver, out);
  }

  // An Operator call whose operands are not both read in place. Out of
  // line, so that its two Values cost the evaluator's other paths nothing;
  // two Values rather than an array, so that destroying them takes two
  // tests rather than a loop.
  [[gnu::noinline]] bool operator_pair(const LoweredExpr& e, Value& out) {
    return pair_value(e, out);
  }

  [[gnu::always_inline]] bool pair_value(const LoweredExpr& e, Value& out) {
    if (operator_form(e) != LoweredExpr::Form::Pair) {
      return call(e, e.function, frame_.self_object, out);
    }
    Value first;
    Value second;
    if (!operand_value(*e.operands[0], first) || !operand_value(*e.operands[1], second)) {
      return false;
    }
    if (remembered_native_ready(e)) {
      const OperatorResult r = compute_operator(e.core_operator, first, second);
      if (r.kind != ValueTag::Empty) {
        store_operator(out, r);
        return true;
      }
    }
    return finish_operator_pair(e, first, second, out);
  }

  // An operand's value: a call of a script body goes straight to the body,
  // the operand of a recursive function's closing operator most often;
  // anything else through eval.
  [[gnu::always_inline]] bool operand_value(const LoweredExpr& x, Value& out) {
    if (x.kind == LoweredExpr::Kind::Call && x.form == LoweredExpr::Form::Body) {
      return call_body(x, x.function, *x.signature, frame_.self_object, out);
    }
    return eval(x, out);
  }

  // operator_pair's every other case, on its evaluated operands: the first
  // run, operands of other kinds, other natives, and calls that must go
  // the normal way.
  [[gnu::noinline]] bool finish_operator_pair(const LoweredExpr& e, Value& first, Value& second,
                                              Value& out) {
    Value pair[2] = {std::move(first), std::move(second)};
    if (const NativeFn native = ready_native(e)) {
      const OperatorResult r = compute_operator(e.core_operator, pair[0], pair[1]);
      if (r.kind != ValueTag::Empty) {
        store_operator(out, r);
        return true;
      }
      return take_result(run_native(native, frame_.self_object, std::span<Value>(pair, 2)), out);
    }
    return finish_pair(e.function, signature_of(vm_, e.function), frame_.self_object, pair, out);
  }

  bool call_native(const LoweredExpr& e, EntryIndex function, const FunctionSignature& sig,
                   std::optional<ObjId> receiver, Value& out) {
    if (const OperatorResult r = operator_in_place(e, function, sig); r.kind != ValueTag::Empty) {
      store_operator(out, r);
      return true;
    }
    const std::size_t count = sig.params.size();
    if (count == 2) return call_native_pair(e, function, sig, receiver, out);
    bool lent = false;
    const bool called = call_native_lending(e, function, sig, receiver, out, lent);
    if (lent) return called;
    ArgumentValues values(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!argument(e, i, values[i])) return false;
    }
    if (const NativeFn native = direct_native(vm_, sig, function)) {
      return take_result(run_native(native, receiver, values.span()), out);
    }
    return take_result(call_function(vm_, function, receiver, values.span()), out);
  }

  // A two-parameter native, most often an operator over operands that are
  // calls: the operands are evaluated into two Values of this frame rather
  // than an argument buffer, and computed in place when the operator
  // applies to their kinds.
  bool call_native_pair(const LoweredExpr& e, EntryIndex function, const FunctionSignature& sig,
                        std::optional<ObjId> receiver, Value& out) {
    Value pair[2];
    if (!argument(e, 0, pair[0]) || !argument(e, 1, pair[1])) return false;
    return finish_pair(function, sig, receiver, pair, out);
  }

  // The native's result over its two evaluated operands.
  bool finish_pair(EntryIndex function, const FunctionSignature& sig,
                   std::optional<ObjId> receiver, Value (&pair)[2], Value& out) {
    if (const NativeFn native = direct_native(vm_, sig, function)) {
      const OperatorResult r =
          compute_operator(operator_of(vm_, function, native), pair[0], pair[1]);
      if (r.kind != ValueTag::Empty) {
        store_operator(out, r);
        return true;
      }
      return take_result(run_native(native, receiver, std::span<Value>(pair, 2)), out);
    }
    return take_result(call_function(vm_, function, receiver, std::span<Value>(pair, 2)), out);
  }

  // The arguments go straight into the callee's parameter slots, as the
  // caller passed them; once all are there, either the body runs on them
  // after the parameters' conversions, or (a trace, an override native, the
  // depth limit) they are handed to call_function as its argument list.
  bool call_body(const LoweredExpr& e, EntryIndex function, const FunctionSignature& sig,
                 std::optional<ObjId> receiver, Value& out) {
    CallFrame callee{.locals = {}, .extras = {}, .self_object = receiver, .function = function};
    open_locals(vm_, callee, std::span<const Value>(sig.locals.data(), sig.prepared_count),
                sig.frame_size, sig.scalar_locals);
    const FrameCloser closer{vm_, callee};

    const ParamInfo* const params = sig.params.data();
    const std::size_t count = sig.param_count;
    const LoweredExpr* const* const arguments = e.argument_list;
    // Whether some argument is of a kind its parameter converts.
    bool adapts = true;
    if (e.binds_all) [[likely]] {
      adapts = false;
      for (std::size_t i = 0; i < count; ++i) {
        Value& slot = callee.locals[params[i].slot];
        if (!argument_into(*arguments[i], slot)) return false;
        adapts |= params[i].adapts_to != ValueTag::Empty && slot.tag() != params[i].adapts_to;
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        Value& slot = callee.locals[params[i].slot];
        const LoweredExpr* argument = argument_expr(e, i);
        if (argument == nullptr) {
          slot = default_value_of(params[i].type, vm_.db);
        } else if (!argument_into(*argument, slot)) {
          return false;
        }
      }
    }
    // The common way, tested in one go as finish_call would take it: no
    // override native, a body fetched already that runs inside the call
    // and is no state code (so that it cannot suspend), and the quick path
    // allowed one level deeper (which leaves the depth below the limit and
    // no call trace, so the body runs directly).
    if (vm_.override_natives.empty() && sig.plain_in_call &&
        vm_.call_depth + 1 < vm_.quick_path_limit()) [[likely]] {
      if (adapts) adapt_parameters(sig, callee);
      return run_called_body(vm_, sig, callee, error_, out);
    }
    return finish_call(function, sig, receiver, callee, out);
  }

  // A bound call's every other way: through call_function (a trace, an
  // override native, the depth limit), or into its callee's body as
  // run_callee takes it.
  [[gnu::noinline]] bool finish_call(EntryIndex function, const FunctionSignature& sig,
                                     std::optional<ObjId> receiver, CallFrame& callee,
                                     Value& out) {
    if (!body_runs_directly(vm_, function)) {
      return call_bound_through_function(function, sig, receiver, callee, out);
    }
    adapt_parameters(sig, callee);
    return run_callee(sig, callee, out);
  }

  // An argument's value into its parameter's slot: operator_call's common
  // case (an operator over operands in the frame, its native still the
  // remembered one) computed here, every other argument through eval.
  [[gnu::always_inline]] bool argument_into(const LoweredExpr& x, Value& slot) {
    if (x.kind == LoweredExpr::Kind::Operator && x.locals_needed <= frame_.locals.size() &&
        remembered_native_ready(x)) {
      const Value* locals = frame_.locals.data();
      const OperatorResult r =
          compute_operator(x.core_operator, *frame_operand(x.a, locals), *frame_operand(x.b, locals));
      if (r.kind != ValueTag::Empty) {
        store_operator(slot, r);
        return true;
      }
    }
    return eval(x, slot);
  }

  // The callee's body run on its bound frame, one level deeper, the return
  // value going straight to `out`. A body without loops that reads no
  // property of its object runs its quick path and closing return in
  // run_called_body, without the executor's set-up.
  [[gnu::always_inline]] bool run_callee(const FunctionSignature& sig, CallFrame& callee,
                                         Value& out) {
    lowered_body_of(vm_, sig, callee.function);
    if (sig.runs_in_call && quick_path_allowed_at(vm_, callee, sig, vm_.call_depth + 1)) {
      return run_called_body(vm_, sig, callee, error_, out);
    }
    const CallDepth depth(vm_);
    return run_body_lowered(vm_, *sig.body, callee, sig, error_, &out);
  }

  // The bound arguments handed to call_function, which traces the call,
  // runs an override native or fails at the depth limit.
  [[gnu::noinline]] bool call_bound_through_function(EntryIndex function,
                                                     const FunctionSignature& sig,
                                                     std::optional<ObjId> receiver,
                                                     CallFrame& callee, Value& out) {
    const std::size_t count = sig.params.size();
    ArgumentValues values(count);
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = std::move(callee.locals[sig.params[i].slot]);
    }
    return take_result(call_function(vm_, function, receiver, values.span()), out);
  }

  Vm& vm_;
  const LoweredCode& code_;
  CallFrame& frame_;
  std::optional<ScriptError>& error_;
};

// A function's body called from script code, run on the quick path from
// its first statement, one level deeper: for a body that runs inside the
// call (FunctionSignature::runs_in_call) while quick_path_allowed holds one
// level deeper. Its quick statements and closing return run here, the
// return value going straight to `out`; whatever else it meets goes on
// through the executor. False when the body fails, with the error in
// `error`. A function of its own, with the stretch's loop and the record of
// where execution is kept in plain locals, which the call's frame set-up
// around it would otherwise crowd out of the registers.
[[gnu::noinline]] bool run_called_body(Vm& vm, const FunctionSignature& sig, CallFrame& frame,
                                       std::optional<ScriptError>& error, Value& out) {
  const CallDepth depth(vm);
  enter_body_budget(vm, frame.function);
  const LoweredCode& lowered = *sig.lowered;
  const LoweredInstruction* const instructions = lowered.instructions.data();
  const std::size_t count = sig.lowered_count;
  QuickRegs regs;
  regs.locals = frame.locals.data();
  regs.local_count = frame.locals.size();
  const std::uint64_t start_budget = stretch_allowance(vm, kRunawayBudget);
  std::uint64_t budget = start_budget;
  StatementIndex index = 0;
  StatementIndex last = kNoStatement;
  // A copy on the way may pass the memory budget: the failure is this
  // body's own, as in run_body_lowered.
  try {
    // The stretch (as stretch_loop runs it), a closing return tried where
    // a statement has no other quick form.
    bool returned = false;
    while (index < count && budget > 1) {
      const LoweredInstruction& in = instructions[index];
      StatementIndex following = index + 1;
      if (run_quick<false>(vm, in, frame, regs, following)) {
        --budget;
        last = index;
        index = following;
        continue;
      }
      if (run_quick_return<false, true>(vm, sig, in, frame, regs, &out)) {
        --budget;
        last = index;
        returned = true;
      }
      break;
    }
    // Each statement run took one from both budgets; the record of where
    // execution is is brought up to date at once (finish_first_stretch).
    if (returned || index >= count) {
      vm.work.left -= start_budget - budget;
      vm.statements_executed += start_budget - budget;
      if (last != kNoStatement) {
        vm.current_statement = last;
        vm.current_offset = instructions[last].offset;
      }
      if (!returned) move_return_value(sig, frame, out);
      return true;
    }
    const LoweredInstruction& in = instructions[index];
    if (in.op != LoweredOp::Return || in.expression == kNoExpression || budget <= 1) {
      QuickStretch stretch;
      take_stretch_work(vm, stretch, start_budget - budget);
      vm.statements_executed += std::exchange(stretch.executed, 0);
      stretch.index = index;
      stretch.last = last;
      return finish_quick_body(vm, *sig.body, lowered, frame, sig, stretch, error, &out);
    }
    // The closing return of a lowered value with calls in it, counted as
    // the latest statement run.
    vm.work.left -= start_budget - budget + 1;
    vm.statements_executed += start_budget - budget + 1;
    vm.current_statement = index;
    vm.current_offset = in.offset;
    Value value;
    LoweredEvaluator evaluator(vm, lowered, frame, error);
    if (!evaluator.closing_value(lowered.expressions[in.expression], value)) return false;
    hand_over_return_value(sig, frame, std::move(value), out);
    return true;
  } catch (...) {
    error = thrown_error(vm, frame.function);
    return false;
  }
}

}  // namespace

bool assign_to_context(Vm& vm, const LoweredCode& code, const LoweredInstruction& in,
                       CallFrame& frame, std::optional<ScriptError>& error) {
  LoweredEvaluator evaluator(vm, code, frame, error);
  std::optional<ObjId> object;
  if (!evaluator.context_object(in.place_object, object)) return false;
  Value value;
  if (in.expression != kNoExpression) {
    if (!evaluator.eval(code.expressions[in.expression], value)) return false;
  } else {
    SResult<Value> result = evaluate_expression(vm, *in.value, frame, no_context());
    if (!result.ok()) {
      error = std::move(result).error();
      return false;
    }
    value = std::move(*result);
  }
  if (!object || object->index >= vm.db.objects.size()) return true;
  std::vector<Value>* values = vm.db.objects.at(*object).live_values();
  if (values != nullptr && in.slot < values->size()) (*values)[in.slot] = std::move(value);
  return true;
}

bool evaluate_lowered(Vm& vm, const LoweredCode& code, std::uint32_t expression,
                      CallFrame& frame, Value& out, std::optional<ScriptError>& error) {
  LoweredEvaluator evaluator(vm, code, frame, error);
  return evaluator.statement_value(code.expressions[expression], out);
}

}  // namespace qv7::script
