/*
 * Gives tests an X display of their own and ways to act on the windows shown there.
 * VirtualDisplay::start runs Xvfb, learns its display number through a pipe and hands back an
 * object that sets DISPLAY to it. The window functions take no display: they and the programs they
 * run find it through that variable, so the object has to exist before they are used and outlast
 * them. Driver runs a list of steps in order on a thread of its own, leaving the calling thread
 * free.
 */
#include "live_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

namespace qv7::testing {
namespace {

constexpr const char* kScreen = "1280x720x24";

// The first line the command prints, without its line end.
std::optional<std::string> first_output_line(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::array<char, 256> line{};
  const bool got = std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr;
  const int status = pclose(pipe);
  // A command that printed a line but ended with a code other than 0 counts as failed too.
  if (!got || status != 0) return std::nullopt;
  std::string text(line.data());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

VirtualDisplay::VirtualDisplay(pid_t pid, std::string name, std::unique_ptr<TempDir> log_folder)
    : pid_(pid), name_(std::move(name)), log_folder_(std::move(log_folder)) {
  display_.emplace("DISPLAY", name_);
  wayland_.emplace("WAYLAND_DISPLAY", std::nullopt);
}

VirtualDisplay::~VirtualDisplay() {
  display_.reset();
  wayland_.reset();
  end_server();
}

void VirtualDisplay::end_server() {
  // kill with -1 would signal every process the user may signal, so an ended server is not
  // signalled again.
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(std::string& why) {
  const std::optional<std::string> server = find_program("Xvfb");
  if (!server) {
    why = "Xvfb is not installed";
    return nullptr;
  }
  // The server's own lines go to a file of the test's, not to the system's
  // null device.
  auto log_folder = std::make_unique<TempDir>();
  const std::string log = (log_folder->path() / "xvfb.log").string();
  int ready[2];
  if (pipe(ready) != 0) {
    why = "no pipe for Xvfb";
    return nullptr;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The server writes its display number to the pipe once it listens.
    close(ready[0]);
    const int quiet = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    const std::string fd = std::to_string(ready[1]);
    execl(server->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", kScreen, "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stream buffers the child copied from the test.
    _exit(127);
  }
  // With this end still open here, the read below would never see the end of the pipe if the
  // server died.
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    why = "Xvfb could not be started";
    return nullptr;
  }
  std::string number;
  char c = 0;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    why = "Xvfb did not say its display";
    return nullptr;
  }
  return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid, ":" + number, std::move(log_folder)));
}

Driver::Driver(std::vector<Step> steps)
    : thread_([this, steps = std::move(steps)] {
        for (std::size_t i = 0; i < steps.size(); ++i) {
          // A failed step does not stop the later ones; the first step is number 1.
          if (!steps[i]()) failures_.push_back("step " + std::to_string(i + 1) + " failed");
        }
      }) {}

Driver::~Driver() {
  // Destroying a thread that is still joinable would end the process.
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> Driver::join() {
  if (thread_.joinable()) thread_.join();
  return failures_;
}

Driver::Step shell_step(std::string command) {
  return [command = std::move(command)] { return std::system(command.c_str()) == 0; };
}

std::optional<std::string> wait_for_window(const std::string& title) {
  // --sync waits for the window to appear; after 60 seconds timeout ends the search with a code
  // other than 0, which gives nullopt.
  return first_output_line("timeout 60 xdotool search --sync --onlyvisible --name '" + title + "'");
}

bool request_close(const std::string& window_id) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = static_cast<Window>(std::stoul(window_id));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  // This is the message a window manager sends for a click on the close button: the program may
  // refuse it, and true means only that it was sent.
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

bool destroy_window(const std::string& window_id) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XDestroyWindow(display, static_cast<Window>(std::stoul(window_id)));
  // Waits until the server has handled the request, which does not ask the program first.
  const bool done = XSync(display, False) != 0;
  XCloseDisplay(display);
  return done;
}

}  // namespace qv7::testing
