#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "desktop.h"

namespace cardwedge {

// What a desktop needs to know of the application's windows; the toolkit shell tells it.
struct ApplicationWindows {
  using NativeId = unsigned long;  // an X11 window
  // The visible top-level windows at this moment. Win32 finds its windows itself.
  std::function<std::vector<NativeId>()> visible;
};

// Call first in main, before any toolkit starts: X11 connections are used from two threads.
void PrepareNativeDesktop();

// The desktop of the session the program runs in: X11 on Linux, Win32 on Windows. Raises
// DesktopError, naming the reason, when there is no way to deliver at all (no display).
std::unique_ptr<Desktop> MakeNativeDesktop(ApplicationWindows windows);

}  // namespace cardwedge
