#pragma once

#include <windows.h>

namespace cardwedge {

// The logo JPEG among the program's resources, decoded by the Windows Imaging Component and
// stretched to `width` × `height` without keeping its proportions; nullptr where it cannot be
// decoded. The caller owns the bitmap. COM must be initialised on this thread.
HBITMAP LoadLogoBitmap(HINSTANCE instance, int resourceId, int width, int height);

}  // namespace cardwedge
