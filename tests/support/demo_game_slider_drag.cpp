// The demo menu's slider drag. The front-end page keeps the slider's value
// and the pointer's x when the slider is pressed (SliderPressed, its
// OnMousePressed), and each captured move sets the value from the
// pointer's whole way since the press (SliderDragged, its
// OnCapturedMouseMove) rather than adding up the moves: what the range's
// ends clamp away is then not lost, and a drag that goes past an end and
// comes back finds the thumb under the pointer again.

#include <string_view>

#include "support/demo_game.h"
#include "support/demo_game_gui_parts.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

}  // namespace

void add_slider_drag(ScriptPackageWriter& w, const SliderDragRefs& r) {
  const ObjRef slider_class = w.import_class(kDemoEnginePackage, "GUISlider");
  const ObjRef gui_controller = member_import(w, r.component, "ObjectProperty", "Controller");
  const ObjRef mouse_x =
      member_import(w, w.import_class(kDemoEnginePackage, "GUIController"), "FloatProperty", "MouseX");
  const auto pointer_x = member_of(var(gui_controller), kFloatSize, mouse_x);
  const ObjRef my_slider = r.my_slider;
  const auto of_slider = [&](std::string_view member) {
    return member_of(var(my_slider), kFloatSize, member_import(w, slider_class, "FloatProperty", member));
  };
  const auto value = of_slider("Value");

  const ObjRef dragged = w.add_function(
      r.page, {.name = "SliderDragged", .params = {param("deltaX", P::Float), param("deltaY", P::Float)},
               .return_type = ret(P::Bool), .locals = {{.name = "Travel", .type = P::Float}}});
  const ObjRef press_value = w.add_property(r.page, {.name = "PressValue", .type = P::Float});
  const ObjRef press_x = w.add_property(r.page, {.name = "PressX", .type = P::Float});
  const ObjRef pressed = w.add_function(
      r.page,
      {.name = "SliderPressed", .params = {param("Sender", P::Object, r.component), param("bRepeat", P::Bool)}});

  // PressValue = MySlider.Value; PressX = Controller.MouseX;
  // The engine stores the pointer on the controller before it tells the
  // slider of the press, so MouseX is where the press landed.
  write_body(w, pressed, [&](BytecodeAssembler& a) {
    a.let().instance(press_value);
    value(a);
    a.let().instance(press_x);
    pointer_x(a);
  });

  // Travel = MySlider.ActualWidth() - MySlider.ActualHeight();
  // if (0 < Travel)
  //   MySlider.Value = PressValue + (Controller.MouseX - PressX) * (MySlider.MaxValue - MySlider.MinValue) / Travel;
  // (MySlider.Value kept in range)
  // The engine draws the thumb as a square of the slider's height that
  // travels over its width less that height, so a pixel of the pointer's
  // way is the range over that travel and the thumb keeps its place under
  // the pointer; the move's own deltas go unused. A slider no wider than
  // it is high has no travel and keeps its value (the press's own move
  // would otherwise give 0 / 0).
  const ObjRef travel = dragged + 4;  // after the two parameters and the return value
  const auto slider_size = [&](std::string_view native) -> BytecodeAssembler::Expr {
    return [&w, my_slider, native](BytecodeAssembler& b) {
      call_on(w, b, var(my_slider), kFloatSize, [=](BytecodeAssembler& c) { c.virtual_call(native).end_parms(); });
    };
  };
  const auto min_value = of_slider("MinValue");
  const auto max_value = of_slider("MaxValue");
  const auto range = [=](BytecodeAssembler& b) { b.native(kSubtractFloatFloat).params({max_value, min_value}); };
  const auto pointer_way = [=](BytecodeAssembler& b) {
    b.native(kSubtractFloatFloat).params({pointer_x, var(press_x)});
  };
  write_body(w, dragged, [&](BytecodeAssembler& a) {
    a.let().local(travel).native(kSubtractFloatFloat).params({slider_size("ActualWidth"), slider_size("ActualHeight")});
    const auto no_travel = a.label();
    a.jump_if_not(no_travel).native(kLessFloatFloat).params(
        {[](BytecodeAssembler& b) { b.float_const(0.0f); }, local_var(travel)});
    a.let();
    value(a);
    a.native(kAddFloatFloat).params({var(press_value), [=](BytecodeAssembler& b) {
                                       b.native(kDivideFloatFloat).params(
                                           {[=](BytecodeAssembler& c) {
                                              c.native(kMultiplyFloatFloat).params({pointer_way, range});
                                            },
                                            local_var(travel)});
                                     }});
    a.bind(no_travel);
    keep_slider_in_range(w, a, my_slider);
    a.return_().bool_true();
  });
}

}  // namespace qv7::testing::demo
