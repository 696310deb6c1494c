#pragma once

#include <memory>

// Xlib's Display, named without Xlib's headers and their macros (None, Status, Bool ...), so that
// headers toolkit code includes can hold one.
struct _XDisplay;

namespace cardwedge {

struct XDisplayCloser {
  void operator()(_XDisplay* display) const;
};
// A connection to the X server, closed once.
using XDisplayHandle = std::unique_ptr<_XDisplay, XDisplayCloser>;

// A connection of our own to the display the session names (DISPLAY); raises DesktopError.
XDisplayHandle OpenXDisplay();

}  // namespace cardwedge
