/*
 * Measures a window, finds the monitor nearest its designed place and moves it there, adjusted to
 * that monitor's work area.
 */
#include "screen_fit_win32.h"

#include "window_placement.h"

namespace cardwedge {

void PlaceOnScreen(HWND window, POINT designedOrigin) {
  RECT outer;
  if (!GetWindowRect(window, &outer)) return;
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  ScreenRect place{designedOrigin.x, designedOrigin.y, width, height};
  // The monitor the designed place lies on, or the nearest one.
  const RECT designed = {place.left, place.top, place.left + width, place.top + height};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  // Without monitor details the designed place is used unchanged.
  if (GetMonitorInfoW(MonitorFromRect(&designed, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    // For example, a window 800 wide designed at left 1300 on a work area from 0 to 1920 moves to
    // 1120.
    place =
        PlaceWithin(place, {work.left, work.top, work.right - work.left, work.bottom - work.top});
  }
  if (place.left == outer.left && place.top == outer.top) return;
  SetWindowPos(window, nullptr, place.left, place.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace cardwedge
