#pragma once
// The window's events as the runtime's input: key and mouse-button presses
// and releases as the bound key names (live_keys.h), the wheel as a press
// and release of MouseWheelUp or MouseWheelDown, and mouse motion as the
// mouse axes while the mouse is captured. While a GUI page is open the
// mouse is free: its position moves the GUI's pointer (in canvas pixels)
// and its left button presses and releases there. Losing the keyboard
// focus lets every held key go, so that none sticks.

#include <cstdint>

namespace qv7::script {
class Vm;
}

namespace qv7::view {

class LiveWindow;

// What the events asked of the loop beyond the input.
struct LiveEvents {
  bool quit = false;     // the window closed, or SIGINT / SIGTERM
  bool resized = false;  // the drawable size may have changed
  uint32_t keys = 0;     // key and button presses and releases fed
  // The captured mouse's motion fed into the axes, in the axes' sense.
  float mouse_x = 0.0f;
  float mouse_y = 0.0f;
};

// Captures the mouse unless a GUI page is open, then drains the pending
// events into the World's input. Never blocks.
LiveEvents pump_live_events(script::Vm& vm, LiveWindow& window);

// Blocks until an event arrives or `milliseconds` pass (while minimised).
void wait_for_live_event(uint32_t milliseconds);

}  // namespace qv7::view
