/*
 * Opens and closes connections to the X server, turning a failed open into an exception, never a
 * null handle.
 */
#include "x_display.h"

#include <X11/Xlib.h>

#include "desktop.h"

namespace cardwedge {

void XDisplayCloser::operator()(_XDisplay* display) const {
  XCloseDisplay(display);
}

XDisplayHandle OpenXDisplay() {
  XDisplayHandle display(XOpenDisplay(nullptr));
  if (!display) throw DesktopError("the X display cannot be opened");
  return display;
}

}  // namespace cardwedge
