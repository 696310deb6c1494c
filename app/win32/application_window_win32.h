#pragma once

#include <windows.h>

namespace cardwedge {

// The program's entry on the taskbar: a window of no size that bears the application title and
// icon and owns the main window, whose caption names the window. The taskbar shows a button for a
// visible window that no other window owns, with that window's text, so the entry reads as the
// application while the main window keeps its caption. Minimising the program minimises this
// window, which hides the windows it owns; restoring it from the taskbar shows them again.
class ApplicationWindowWin32 {
 public:
  explicit ApplicationWindowWin32(HINSTANCE instance);
  ~ApplicationWindowWin32();
  ApplicationWindowWin32(const ApplicationWindowWin32&) = delete;
  ApplicationWindowWin32& operator=(const ApplicationWindowWin32&) = delete;

  HWND Window() const { return window_; }

  // The main window, which it owns: the one that gets the activation the taskbar gives this window,
  // and is told (kApplicationRestored) when the program is restored; closing the entry closes it.
  void Carry(HWND mainWindow) { mainWindow_ = mainWindow; }

  // Shows the entry as the program was asked to start: minimised, or normal.
  void Show(bool minimised);
  void Minimise();

  // Sent to the main window when the program comes up from minimised, or first shows normal.
  static constexpr UINT kApplicationRestored = WM_APP + 2;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void PassActivationOn();
  void ShowCarriedWindows(bool show);

  HWND window_ = nullptr;
  HWND mainWindow_ = nullptr;
};

// The window class of the entry: a later start finds the running program by it and its title.
inline constexpr wchar_t kApplicationWindowClass[] = L"CardwedgeApplication";

}  // namespace cardwedge
