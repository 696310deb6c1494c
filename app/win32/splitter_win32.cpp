/*
 * Implements the splitter bar as a window class of its own. A press captures the mouse and records
 * its screen height in the window's user data; each move under capture then reports the distance
 * from that press to the parent. The splitter never moves itself.
 */
#include "splitter_win32.h"

#include <windowsx.h>

namespace cardwedge {
namespace {

// Screen coordinates, because the parent may move the splitter during a drag and client
// coordinates would shift with it.
int ScreenY(HWND splitter, LPARAM position) {
  POINT point = {GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  ClientToScreen(splitter, &point);
  return point.y;
}

LRESULT CALLBACK SplitterProc(HWND splitter, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto id = static_cast<WPARAM>(GetDlgCtrlID(splitter));
  switch (message) {
    case WM_LBUTTONDOWN:
      SetCapture(splitter);
      // The press's screen position, kept with the window for the drags that follow.
      SetWindowLongPtrW(splitter, GWLP_USERDATA, ScreenY(splitter, lParam));
      SendMessageW(GetParent(splitter), kSplitterDragStarted, id, 0);
      return 0;
    case WM_MOUSEMOVE:
      // Without the capture no drag is under way, and the mouse is merely passing over.
      if (GetCapture() == splitter) {
        const LONG_PTR pressY = GetWindowLongPtrW(splitter, GWLP_USERDATA);
        // The distance counts from the press, not from the last move: pressed at 400 and now at
        // 380 gives -20.
        SendMessageW(GetParent(splitter), kSplitterDragged, id, ScreenY(splitter, lParam) - pressY);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == splitter) ReleaseCapture();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(splitter, &paint);
      RECT client;
      GetClientRect(splitter, &client);
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(splitter, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(splitter, message, wParam, lParam);
  }
}

}  // namespace

void RegisterSplitterClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = SplitterProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_SIZENS);
  windowClass.lpszClassName = kSplitterClass;
  RegisterClassExW(&windowClass);
}

}  // namespace cardwedge
