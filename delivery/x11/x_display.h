#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "desktop.h"

namespace cardwedge {

struct XDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
// A connection to the X server, closed once.
using XDisplayHandle = std::unique_ptr<Display, XDisplayCloser>;

// A connection of our own to the display the session names (DISPLAY); raises DesktopError.
inline XDisplayHandle OpenXDisplay() {
  XDisplayHandle display(XOpenDisplay(nullptr));
  if (!display) throw DesktopError("the X display cannot be opened");
  return display;
}

}  // namespace cardwedge
