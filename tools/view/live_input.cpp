/*
 * Turns SDL's pending events into changes of the World's input state and of the GUI's pointer.
 * pump_live_events looks once, before its loop, at whether a GUI page is open, and that answer
 * steers every mouse button and motion event of the same call. Keys, buttons and wheel steps meet
 * in feed_key, which puts them into the input state by binding name. What the loop around it must
 * know comes back in LiveEvents, filled anew by each call.
 */
#include "view/live_input.h"

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "view/live_keys.h"
#include "view/live_window.h"
#include "world/gui/gui_mouse.h"
#include "world/input/input_bindings.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

// A code without a binding name, 0 among them, is dropped here and not counted, so callers can
// pass on whatever the key_code functions return.
void feed_key(script::Vm& vm, uint32_t code, bool pressed, LiveEvents& events) {
  const std::string_view name = bound_key_name(code);
  if (name.empty()) return;
  world::InputState& input = world::world_of(vm).input;
  if (pressed) {
    world::press_key(input, name);
  } else {
    world::release_key(input, name);
  }
  ++events.keys;
}

void release_every_key(script::Vm& vm) {
  world::InputState& input = world::world_of(vm).input;
  // The names are copied out first, so the loop does not walk held while release_key works on the
  // same input state.
  const std::vector<std::string> held(input.held.begin(), input.held.end());
  for (const std::string& key : held) world::release_key(input, key);
}

// Window coordinates to canvas pixels (the canvas has the drawable size).
void move_gui_pointer(script::Vm& vm, const LiveWindow& window, int x, int y) {
  const core::ImageSize drawable = window.drawable_size();
  const core::ImageSize size = window.window_size();
  // A window without an extent would make the scales below divide by zero. With a drawable of 2560
  // x 1440 and a window of 1280 x 720 both scales are 2, so x = 100 becomes canvas pixel 200.
  if (size.width == 0 || size.height == 0) return;
  const float sx = static_cast<float>(drawable.width) / static_cast<float>(size.width);
  const float sy = static_cast<float>(drawable.height) / static_cast<float>(size.height);
  world::gui_mouse_move(vm, static_cast<float>(x) * sx, static_cast<float>(y) * sy);
}

void apply_window_event(script::Vm& vm, const SDL_WindowEvent& event, LiveEvents& events) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      events.quit = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_EXPOSED:
      events.resized = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      release_every_key(vm);
      break;
    default:
      break;
  }
}

}  // namespace

LiveEvents pump_live_events(script::Vm& vm, LiveWindow& window) {
  const bool page_open = world::top_menu_page(vm).has_value();
  // Done before the drain, so mouse_captured() in the motion case agrees with page_open for the
  // whole call.
  window.capture_mouse(!page_open);
  world::InputState& input = world::world_of(vm).input;
  LiveEvents events;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        events.quit = true;
        break;
      case SDL_WINDOWEVENT:
        apply_window_event(vm, event.window, events);
        break;
      case SDL_SYSWMEVENT:
        window.see_system_event(event.syswm.msg);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // The runtime sees a held key once; the system's repeats are not
        // presses.
        if (event.key.repeat == 0) {
          feed_key(vm, key_code_of_scancode(event.key.keysym.scancode), event.type == SDL_KEYDOWN, events);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
        if (page_open) {
          if (event.button.button == SDL_BUTTON_LEFT) {
            // The pointer moves first, so the press or release lands where the event happened and
            // not where the last motion left it. Buttons other than the left do nothing while a
            // page is open.
            move_gui_pointer(vm, window, event.button.x, event.button.y);
            world::gui_mouse_button(vm, pressed);
            ++events.keys;
          }
        } else {
          feed_key(vm, key_code_of_mouse_button(event.button.button), pressed, events);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        // A flipped wheel reports the opposite sign: y = -1 becomes 1, a turn away. Only the sign
        // counts after that, so y = 3 still makes one press and one release, and a purely sideways
        // turn (y = 0) gives code 0, which feed_key drops.
        const int away = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        const uint32_t code = key_code_of_wheel(away);
        feed_key(vm, code, true, events);
        feed_key(vm, code, false, events);
        break;
      }
      case SDL_MOUSEMOTION:
        if (window.mouse_captured()) {
          // The input pass takes the movement as the device reports it (y
          // grows toward the user) and turns y round itself unless the
          // mouse is inverted, so moving the mouse away looks up. The
          // report counts in the axes' sense: away is up.
          const float x = static_cast<float>(event.motion.xrel);
          const float y = static_cast<float>(event.motion.yrel);
          // Added rather than assigned, since one drain may hold several motion events.
          input.mouse_delta.x += x;
          input.mouse_delta.y += y;
          events.mouse_x += x;
          events.mouse_y -= y;
        } else if (page_open) {
          move_gui_pointer(vm, window, event.motion.x, event.motion.y);
        }
        break;
      default:
        break;
    }
  }
  return events;
}

// With no event to fill, SDL leaves the one that arrived in the queue, so the next
// pump_live_events still sees it.
void wait_for_live_event(uint32_t milliseconds) { (void)SDL_WaitEventTimeout(nullptr, static_cast<int>(milliseconds)); }

}  // namespace qv7::view
