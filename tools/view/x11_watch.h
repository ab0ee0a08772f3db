#pragma once
// What the X window system does to the live window behind SDL's back.
// Xlib's own handlers end the process on the first protocol error (SDL's
// safety net only passes the error on to them) and on a broken connection
// to the server, so a window destroyed by another program, or a server
// that goes away, would end the run before its report, shot and mix are
// written. While a watch lives its handlers stand in for Xlib's: an error
// that names the window marks the window as gone, any other error is kept
// for one warning line, and a broken connection marks the display as lost,
// leaving Xlib's calls to return without effect where the library allows
// it (XSetIOErrorExitHandler, libX11 1.7 and later; with an older one the
// process still ends at once).
//
// Only one live window exists at a time; the handlers are the process's.
// A watch begins before SDL's video starts and ends after it has ended:
// SDL hands errors on to the handler it found, and puts that one back as
// it closes its connections, whose last errors come in then.

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace qv7::view {

class X11Watch {
 public:
  // Loads Xlib and puts the watch's handlers in place, before SDL's video
  // starts; none where there is no Xlib (or SDL was built without X11).
  static std::unique_ptr<X11Watch> before_video();
  // Watches the window, once SDL made it, if SDL shows it through X11
  // (Wayland has no such errors).
  void watch(SDL_Window* window);
  // Gives back the handlers it found. Runs once SDL's video has ended.
  ~X11Watch();
  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;

  // The window no longer exists: the server said so, or refused a request
  // on it as an unknown window.
  bool window_destroyed() const;
  // The connection to the X server broke, as far as is known.
  bool display_lost() const;
  // Asks the server, and says whether the connection still holds. Without
  // a way to go on past a broken connection it does not ask, and says yes.
  bool display_answers();
  // The first protocol error that was not about the window, once, as the
  // text of a warning line; none when there was none or it was taken.
  std::optional<std::string> take_other_error();
  // One X event SDL passes on (SDL_SYSWMEVENT): the window's DestroyNotify.
  void see_event(const SDL_SysWMmsg& message);

 private:
  struct Library;  // Xlib's entry points, as loaded
  explicit X11Watch(std::unique_ptr<Library> library);
  std::unique_ptr<Library> library_;
};

}  // namespace qv7::view
