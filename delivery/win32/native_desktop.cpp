/*
 * Makes Windows' delivery the native desktop, whatever ApplicationWindows the caller passes.
 */
#include "native_desktop.h"

#include "desktop_win32.h"

namespace cardwedge {

std::unique_ptr<Desktop> MakeNativeDesktop(ApplicationWindows, std::ostream* diagnostics) {
  return std::make_unique<DesktopWin32>(diagnostics);
}

}  // namespace cardwedge
