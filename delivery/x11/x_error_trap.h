#pragma once

#include <X11/Xlib.h>

namespace cardwedge {

// Catches the X errors of the requests made on one display while it lives, where an error is
// expected (a receiver's window may vanish while we talk to it); Xlib's default handler would end
// the program. Errors on other displays, or outside any trap, still go to the handler that was
// there before. Traps on different displays may live at once, on different threads.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();  // waits for the replies to the trapped requests first
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Whether any trapped request has failed so far; waits for the server to answer them.
  bool Caught();

 private:
  friend int TrapXError(Display* display, XErrorEvent* error);
  Display* display_;
  bool caught_ = false;
};

}  // namespace cardwedge
