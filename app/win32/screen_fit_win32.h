#pragma once

#include <windows.h>

namespace cardwedge {

// Moves `window`, never resizing it, to the place designed for its outer top-left corner
// (`designedOrigin`, screen coordinates) wherever the window lies wholly in the work area there
// (the monitor's area without the taskbar); elsewhere by the least distance that shows it whole
// (see PlaceWithin). A scale factor or a small screen would otherwise leave a window partly or
// wholly off the screen.
void PlaceOnScreen(HWND window, POINT designedOrigin);

}  // namespace cardwedge
