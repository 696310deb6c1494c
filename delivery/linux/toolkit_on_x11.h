#pragma once

#include <cstdint>

namespace cardwedge {

// What the toolkit shell does for X11, on an X11 session and under Xwayland alike, without
// seeing Xlib's macros (Qt's headers refuse to follow them).

// Call first in main, before any toolkit starts: our Xlib connections are used from two threads.
void PrepareXlibForThreads();

// Tells the X window manager that the program may minimise this top-level window of ours (its
// QWidget::winId), whatever buttons its title bar shows. Call it once the window exists as an X
// window; does nothing without an X display.
void AllowMinimisingOnX11(std::uintptr_t window);

}  // namespace cardwedge
