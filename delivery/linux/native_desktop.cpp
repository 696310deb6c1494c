#include "native_desktop.h"

#include <cstdlib>

#include "desktop_wayland_factory.h"
#include "desktop_x11.h"

namespace cardwedge {

std::unique_ptr<Desktop> MakeNativeDesktop(ApplicationWindows windows, std::ostream* diagnostics) {
  // Under a Wayland session XTest keys reach only X11 clients, whichever platform our own window
  // uses: the Wayland paths serve both.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland) {
    return MakeWaylandDesktop(std::move(windows), diagnostics);
  }
  return std::make_unique<DesktopX11>(std::move(windows.visible), diagnostics);
}

}  // namespace cardwedge
