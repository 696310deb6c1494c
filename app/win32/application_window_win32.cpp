#include "application_window_win32.h"

#include <stdexcept>

#include "resource_ids.h"
#include "texts.h"
#include "wide_text.h"

namespace cardwedge {
namespace {

// Posted to itself: the activation goes on once the activation that brought it is through.
constexpr UINT kPassActivation = WM_APP + 1;
// A caption and a system menu make the entry what the taskbar acts on: its menu restores,
// minimises and closes, and a click minimises only a window with a minimise box.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;

HICON SharedIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_CARDWEDGE), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_SHARED));
}

}  // namespace

ApplicationWindowWin32::ApplicationWindowWin32(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {sizeof windowClass};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = SharedIcon(instance, SM_CXICON, SM_CYICON);
  windowClass.hIconSm = SharedIcon(instance, SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kApplicationWindowClass;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("the application window's class cannot be registered");
  }
  // Of no size, in the middle of the screen: nothing of it shows but its taskbar entry.
  window_ =
      CreateWindowExW(0, kApplicationWindowClass, Widen(texts::kApplicationTitle).c_str(), kStyle,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                      nullptr, nullptr, instance, this);
  if (!window_) throw std::runtime_error("the application window cannot be created");
}

ApplicationWindowWin32::~ApplicationWindowWin32() {
  if (window_) DestroyWindow(window_);
}

void ApplicationWindowWin32::Show(bool minimised) {
  // Shown normally without the activation, which the main window takes: the program's first
  // SW_SHOWNORMAL takes the shortcut's show command instead, and "Maximized" would stretch the
  // entry over the screen.
  ShowWindow(window_, minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNA);
}

void ApplicationWindowWin32::Minimise() {
  if (IsIconic(window_)) return;
  // Windows hides the windows a minimised window owns and activates the application behind.
  // WORKAROUND: Wine leaves them showing, so they are hidden first, and the restore shows them
  // again. A hidden window's activation goes to its owner where the owner can take it; the entry
  // is disabled meanwhile, so that the activation passes to the application behind and not to an
  // entry about to be minimised (activated then, it ended up restored under openbox).
  EnableWindow(window_, FALSE);
  ShowCarriedWindows(false);
  EnableWindow(window_, TRUE);
  // The activation has gone on with the hidden windows; SW_MINIMIZE on the entry, not active,
  // might move it once more, to the next window in the z-order.
  ShowWindow(window_, GetActiveWindow() == window_ ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
}

// The main window and the windows it owns (the help window, a message box): hidden from the top
// down, shown from the bottom up, each by its owner.
void ApplicationWindowWin32::ShowCarriedWindows(bool show) {
  if (!mainWindow_) return;
  if (show) {
    ShowOwnedPopups(window_, TRUE);
    ShowOwnedPopups(mainWindow_, TRUE);
  } else {
    ShowOwnedPopups(mainWindow_, FALSE);
    ShowOwnedPopups(window_, FALSE);
  }
}

LRESULT CALLBACK ApplicationWindowWin32::Procedure(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<ApplicationWindowWin32*>(
        reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ApplicationWindowWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->HandleMessage(message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT ApplicationWindowWin32::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The taskbar and Alt+Tab activate the entry; the operator works in the main window.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
        PostMessageW(window_, kPassActivation, 0, 0);
      }
      break;
    case kPassActivation:
      if (GetActiveWindow() == window_) PassActivationOn();
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        Minimise();
        return 0;
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_RESTORED && mainWindow_) {
        ShowCarriedWindows(true);
        SendMessageW(mainWindow_, kApplicationRestored, 0, 0);
      }
      break;
    case WM_CLOSE:
      if (mainWindow_) SendMessageW(mainWindow_, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCDESTROY: {
      const HWND window = window_;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// To the window last active above the entry (the help window while it is open), else the main
// window.
void ApplicationWindowWin32::PassActivationOn() {
  HWND target = GetLastActivePopup(window_);
  if (target == window_ || !IsWindowVisible(target) || !IsWindowEnabled(target)) {
    target = mainWindow_;
  }
  if (target && IsWindowVisible(target) && IsWindowEnabled(target)) SetActiveWindow(target);
}

}  // namespace cardwedge
