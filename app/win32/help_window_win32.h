#pragma once

#include <windows.h>

namespace cardwedge {

// Shows a fresh help window modally, owned by `owner`, and returns when its OK button has closed
// it. The owner's timer goes on firing meanwhile: the modal loop dispatches its ticks.
void ShowHelpWindowWin32(HINSTANCE instance, HWND owner);

}  // namespace cardwedge
