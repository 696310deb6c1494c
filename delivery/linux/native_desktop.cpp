#include "native_desktop.h"

#include "desktop_x11.h"

namespace cardwedge {

void PrepareNativeDesktop() {
  DesktopX11::InitialiseThreads();
}

std::unique_ptr<Desktop> MakeNativeDesktop(ApplicationWindows windows) {
  return std::make_unique<DesktopX11>(std::move(windows.visible));
}

}  // namespace cardwedge
