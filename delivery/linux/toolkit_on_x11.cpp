#include "toolkit_on_x11.h"

#include "desktop.h"
#include "desktop_x11.h"
#include "motif_hints.h"
#include "x_display.h"
#include "x_error_trap.h"

namespace cardwedge {

void PrepareXlibForThreads() {
  // Xlib connections are used from two threads, on X11 and under Xwayland alike.
  DesktopX11::InitialiseThreads();
}

void AllowMinimisingOnX11(std::uintptr_t window) {
  try {
    const XDisplayHandle display = OpenXDisplay();
    XErrorTrap trap(display.get());
    AllowMinimising(display.get(), window);
  } catch (const DesktopError&) {
    // No X display: no X window manager to tell.
  }
}

}  // namespace cardwedge
