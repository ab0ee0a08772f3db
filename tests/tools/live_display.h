#pragma once
// What the live command's tests need around it: a virtual X display of
// their own (Xvfb, on a display number the server picks), xdotool run on
// it from a thread while the command runs in the test's own thread, and a
// close request sent to a window the way a window manager sends one.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv7::testing {

// The program's path when it is on PATH.
std::optional<std::string> find_program(const std::string& name);

// An Xvfb server for one test, with DISPLAY pointing at it (and
// WAYLAND_DISPLAY unset) for the test's life.
class VirtualDisplay {
 public:
  // None when the server does not start (the reason goes to `why`).
  static std::unique_ptr<VirtualDisplay> start(std::string& why);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }
  // Ends the server now, as a display that goes away under its clients.
  void end_server();

 private:
  VirtualDisplay(pid_t pid, std::string name, std::unique_ptr<TempDir> log_folder);
  pid_t pid_;
  std::string name_;
  std::unique_ptr<TempDir> log_folder_;  // the server's lines
  std::optional<ScopedEnv> display_;
  std::optional<ScopedEnv> wayland_;
};

// Runs `steps` one after another on a thread of its own; join() waits for
// them. Each step is a shell command line (xdotool and sleep, say) or a
// function; a failing command line is noted, and the rest still run so
// the command under test ends.
class Driver {
 public:
  using Step = std::function<bool()>;
  explicit Driver(std::vector<Step> steps);
  ~Driver();
  std::vector<std::string> join();

 private:
  std::vector<std::string> failures_;
  std::thread thread_;
};

// A step running a shell command line.
Driver::Step shell_step(std::string command);

// The id of the first visible window whose name matches the regular
// expression `title`, waiting for one (xdotool search --sync, at most a
// minute); none when xdotool fails.
std::optional<std::string> wait_for_window(const std::string& title);

// Asks the window to close through WM_DELETE_WINDOW, as a window manager's
// close button does; false when the display or window cannot be reached.
bool request_close(const std::string& window_id);

// Destroys the window from a connection of its own, as another program
// (a session manager, a crashed window manager's clean-up) may; false when
// the display cannot be reached.
bool destroy_window(const std::string& window_id);

}  // namespace qv7::testing
