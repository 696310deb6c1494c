#pragma once

#include <windows.h>

#include <vector>

namespace cardwedge {

// Where a window and its controls stand in a dialog template of resources/cardwedge.rc. The
// templates hold pixels at 96 dpi, as the windows were laid out, not dialog units.
struct DesignedLayout {
  RECT window{};  // outer top-left on the screen; right and bottom give the client size
  struct Control {
    int id;
    RECT place;  // in the client area
  };
  std::vector<Control> controls;
};

// Reads the layout of dialog template `templateId` of this program (an extended template).
DesignedLayout ReadDesignedLayout(HINSTANCE instance, int templateId);

// Puts the dialog and each of its controls where the template says, in pixels.
void PlaceAsDesigned(HWND dialog, const DesignedLayout& layout);

}  // namespace cardwedge
