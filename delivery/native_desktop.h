#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "desktop.h"

namespace cardwedge {

// What a desktop needs to know of, and do with, the application's windows; the toolkit shell
// tells it. Win32 finds its windows itself.
struct ApplicationWindows {
  using NativeId = unsigned long;  // an X11 window
  // The visible top-level windows at this moment (X11).
  std::function<std::vector<NativeId>()> visible;
  // Minimises them through the toolkit (Wayland, where a client cannot do it by itself).
  std::function<void()> minimise;
  // Whether a window of ours has the keyboard focus, after taking in what the window system has
  // told the toolkit meanwhile (Wayland, where only the toolkit hears of the focus).
  std::function<bool()> focused;
};

// Call first in main, before any toolkit starts: X11 connections are used from two threads.
void PrepareNativeDesktop();

// Tells the X window manager (on X11, and under Xwayland) that the program may minimise this
// top-level window of ours, whatever buttons its title bar shows. Call it once the window exists
// as an X window; does nothing without an X display.
void AllowMinimisingOnX11(ApplicationWindows::NativeId window);

// The desktop of the session the program runs in: on Linux Wayland where WAYLAND_DISPLAY is set
// (a virtual keyboard, GNOME's remote-desktop interface or the desktop portal), else X11; Win32
// on Windows. Raises DesktopError, naming the reason, when there is no display at all; a Wayland
// desktop that offers no way to type gives a desktop whose every delivery raises that reason.
// `diagnostics`: where what a delivery cannot confirm is noted, one line each; none: not noted.
std::unique_ptr<Desktop> MakeNativeDesktop(ApplicationWindows windows,
                                           std::ostream* diagnostics = nullptr);

}  // namespace cardwedge
