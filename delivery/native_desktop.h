#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "desktop.h"

namespace cardwedge {

// What a desktop needs to know of, and do with, the application's windows; the toolkit shell
// tells it. Win32 finds its windows itself.
struct ApplicationWindows {
  using NativeId = std::uintptr_t;  // the toolkit's native id of a window (QWidget::winId)
  // The visible top-level windows at this moment (where the desktop must tell ours from others).
  std::function<std::vector<NativeId>()> visible;
  // Minimises them through the toolkit (Wayland, where a client cannot do it by itself).
  std::function<void()> minimise;
  // Takes in what the window system has told the toolkit meanwhile (its pending events), then
  // tells whether a window of ours has the keyboard focus (Wayland, where only the toolkit hears
  // of the focus).
  std::function<bool()> focusedAfterPendingEvents;
};

// The desktop of the session the program runs in: on Linux Wayland where WAYLAND_DISPLAY is set
// (a virtual keyboard, GNOME's remote-desktop interface or the desktop portal), else X11; Win32
// on Windows. Raises DesktopError, naming the reason, when there is no display at all; a Wayland
// desktop that offers no way to type gives a desktop whose every delivery raises that reason.
// `diagnostics`: where what a delivery cannot confirm is noted, one line each; none: not noted.
std::unique_ptr<Desktop> MakeNativeDesktop(ApplicationWindows windows,
                                           std::ostream* diagnostics = nullptr);

}  // namespace cardwedge
