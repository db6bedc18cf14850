// Asks an X window to close the way a window manager does when the user clicks its close button: a
// WM_DELETE_WINDOW client message. Xvfb runs no window manager, and xdotool can only destroy or kill.
//
// Usage: x11-close-window <window id>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11-close-window <window id>\n");
    return 2;
  }
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) {
    std::fprintf(stderr, "x11-close-window: cannot open the display\n");
    return 1;
  }
  Window window = std::strtoul(argv[1], nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // A client message's payload is a union in Xlib's own event type; format 32 means its longs.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // NOLINTEND(cppcoreguidelines-pro-type-union-access)
  if (!XSendEvent(display.get(), window, False, NoEventMask, &event)) return 1;
  XSync(display.get(), False);
  return 0;
}
