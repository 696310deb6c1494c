#pragma once

#include <windows.h>

namespace cardwedge {

// The help window's splitter: a black bar with the vertical-resize cursor. Dragging it tells its
// parent, which resizes the memo above it and restacks what lies below.
inline constexpr wchar_t kSplitterClass[] = L"CardwedgeSplitter";
// Sent to the parent when the left button goes down on a splitter; wParam: the splitter's id.
inline constexpr UINT kSplitterDragStarted = WM_APP + 1;
// Sent while dragging; wParam: the splitter's id, lParam: pixels moved down since the press
// (negative: up).
inline constexpr UINT kSplitterDragged = WM_APP + 2;

// Registers the window class, before the first help window is made.
void RegisterSplitterClass(HINSTANCE instance);

}  // namespace cardwedge
