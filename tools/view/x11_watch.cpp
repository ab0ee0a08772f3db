// Kept out of the unity batches (tools/view/CMakeLists.txt): Xlib's header
// defines macros (None, Bool, Status, Success...) that would reach the
// other sources of a batch.
#include "view/x11_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

#include <fmt/format.h>

namespace qv7::view {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The handlers' state: the process has one set of Xlib handlers, and one
// live window at a time.
std::atomic<unsigned long> watched_window{0};
std::atomic<bool> window_gone{false};
std::atomic<bool> connection_lost{false};
std::atomic<bool> other_error_seen{false};
std::atomic<int> other_error_code{0};
std::atomic<int> other_error_request{0};
std::atomic<int> other_error_minor{0};

int on_protocol_error(Display*, XErrorEvent* error) {
  const bool names_the_window = error->resourceid == watched_window.load() &&
                                (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (names_the_window) {
    window_gone = true;
  } else if (!other_error_seen.exchange(true)) {
    other_error_code = error->error_code;
    other_error_request = error->request_code;
    other_error_minor = error->minor_code;
  }
  return 0;
}

int on_connection_error(Display*) {
  connection_lost = true;
  return 0;
}

// Returning instead of ending the process leaves the connection dead:
// Xlib's later calls on it return without effect.
void on_connection_exit(Display*, void*) {}

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
using Sync = int (*)(Display*, Bool);

}  // namespace

// Xlib, loaded before SDL's video starts. SDL loads the library itself, at
// run time, for its X11 driver, and takes whatever error handler is in
// place as the one its own safety net hands errors on to, and puts back
// when it closes its connections (it keeps a second one for waking its
// event loop, whose late errors come in as it closes). So the watch's
// handler goes in first, under SDL's, and stays until SDL is done.
struct X11Watch::Library {
  void* handle = nullptr;
  SetErrorHandler set_error_handler = nullptr;
  SetIOErrorHandler set_io_error_handler = nullptr;
  SetIOErrorExitHandler set_io_error_exit_handler = nullptr;
  Sync sync = nullptr;
  Display* display = nullptr;  // SDL's connection, once the window is watched
  XErrorHandler previous_error_handler = nullptr;
  XIOErrorHandler previous_io_error_handler = nullptr;
  bool io_handled = false;
};

std::unique_ptr<X11Watch> X11Watch::before_video() {
  auto library = std::make_unique<Library>();
  library->handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library->handle == nullptr) return nullptr;
  const auto symbol = [&library](const char* name) { return ::dlsym(library->handle, name); };
  library->set_error_handler = reinterpret_cast<SetErrorHandler>(symbol("XSetErrorHandler"));
  library->set_io_error_handler = reinterpret_cast<SetIOErrorHandler>(symbol("XSetIOErrorHandler"));
  library->set_io_error_exit_handler = reinterpret_cast<SetIOErrorExitHandler>(symbol("XSetIOErrorExitHandler"));
  library->sync = reinterpret_cast<Sync>(symbol("XSync"));
  if (library->set_error_handler == nullptr || library->sync == nullptr) {
    ::dlclose(library->handle);
    return nullptr;
  }
  watched_window = 0;
  window_gone = false;
  connection_lost = false;
  other_error_seen = false;
  other_error_code = 0;
  library->previous_error_handler = library->set_error_handler(&on_protocol_error);
  // Without a way to go on past a broken connection, Xlib's own handler
  // says what happened before the process ends.
  library->io_handled = library->set_io_error_handler != nullptr && library->set_io_error_exit_handler != nullptr;
  if (library->io_handled) library->previous_io_error_handler = library->set_io_error_handler(&on_connection_error);
  return std::unique_ptr<X11Watch>(new X11Watch(std::move(library)));
}

void X11Watch::watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watched_window = info.info.x11.window;
  library_->display = info.info.x11.display;
  if (library_->io_handled) library_->set_io_error_exit_handler(library_->display, &on_connection_exit, nullptr);
  // SDL passes every X event on as SDL_SYSWMEVENT while this is on; the
  // window's DestroyNotify is among them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

X11Watch::X11Watch(std::unique_ptr<Library> library) : library_(std::move(library)) {}

X11Watch::~X11Watch() {
  Library& x = *library_;
  x.set_error_handler(x.previous_error_handler);
  if (x.io_handled) x.set_io_error_handler(x.previous_io_error_handler);
  watched_window = 0;
  ::dlclose(x.handle);
}

bool X11Watch::window_destroyed() const { return window_gone; }

bool X11Watch::display_lost() const { return connection_lost; }

bool X11Watch::display_answers() {
  // A round trip: a broken connection shows itself (the handler marks it),
  // and the errors of the requests sent so far come in.
  if (!connection_lost && library_->display != nullptr && library_->io_handled) {
    library_->sync(library_->display, False);
  }
  return !connection_lost;
}

std::optional<std::string> X11Watch::take_other_error() {
  const int code = other_error_code.exchange(0);
  if (code == 0) return std::nullopt;
  return fmt::format("the window system refused a request (X error {}, request {}.{}); the run goes on", code,
                     other_error_request.load(), other_error_minor.load());
}

void X11Watch::see_event(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message.msg.x11.event;
  if (event.type == DestroyNotify && event.xdestroywindow.window == watched_window.load()) window_gone = true;
}

#else

// Built without SDL's X11 driver: nothing to watch.
struct X11Watch::Library {};
std::unique_ptr<X11Watch> X11Watch::before_video() { return nullptr; }
void X11Watch::watch(SDL_Window*) {}
X11Watch::X11Watch(std::unique_ptr<Library> library) : library_(std::move(library)) {}
X11Watch::~X11Watch() = default;
bool X11Watch::window_destroyed() const { return false; }
bool X11Watch::display_lost() const { return false; }
bool X11Watch::display_answers() { return true; }
std::optional<std::string> X11Watch::take_other_error() { return std::nullopt; }
void X11Watch::see_event(const SDL_SysWMmsg&) {}

#endif

}  // namespace qv7::view
