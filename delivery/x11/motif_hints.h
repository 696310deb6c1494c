#pragma once

#include <X11/Xlib.h>

namespace cardwedge {

// WORKAROUND: the main window's title bar has no minimise box, and Qt says so in the Motif hints
// by leaving minimise out of the allowed functions too. mutter and the window managers built on
// it (muffin; GNOME's for Xwayland clients) then refuse to iconify the window ("cannot be
// minimized, but something tried anyways. Not having it!"), whoever asks; openbox, KWin and
// xfwm4 iconify it all the same. The functions allowed and the decorations shown are separate
// fields: this allows minimising and leaves the decorations as they are. Call it in an
// XErrorTrap where the window may be gone.
void AllowMinimising(Display* display, Window window);

}  // namespace cardwedge
