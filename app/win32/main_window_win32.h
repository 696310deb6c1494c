#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "application_window_win32.h"
#include "button_glyph_win32.h"
#include "clock.h"
#include "desktop.h"
#include "main_window.h"
#include "serial_control.h"

namespace cardwedge {

// The main window on Win32: the dialog template IDD_MAIN_WINDOW of resources/cardwedge.rc, a
// SetTimer tick, and the handlers of MainWindow wired to its controls. The application window, the
// program's taskbar entry, owns it.
class MainWindowWin32 final : public MainWindowControls {
 public:
  MainWindowWin32(HINSTANCE instance, ApplicationWindowWin32& application, MainWindowLinks links);
  ~MainWindowWin32() override;
  MainWindowWin32(const MainWindowWin32&) = delete;
  MainWindowWin32& operator=(const MainWindowWin32&) = delete;

  HWND Window() const { return window_; }
  // Shows the program as it was asked to start: normally, the window after the show event has set
  // it up; or minimised, the window and the show event waiting until the operator first restores
  // the program.
  void Show(int showCommand);

  void SetPollTimerEnabled(bool enabled) override;
  std::string StartStopCaption() const override;
  void SetStartStopCaption(const std::string& caption) override;
  void SetDetectButtonEnabled(bool enabled) override;
  void SetStatusLine(const std::string& caption) override;
  std::string PortBoxText() const override;
  void SetPortBoxText(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void ShowErrorBox(const std::string& text) override;
  void ShowHelpWindow() override;
  void MinimiseApplication() override;
  void CloseMainWindow() override;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void SetUpControls();
  void OpenOnce();
  HWND Control(int id) const { return GetDlgItem(window_, id); }

  HINSTANCE instance_;
  ApplicationWindowWin32& application_;
  HWND window_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HBITMAP logo_ = nullptr;
  HWND hints_ = nullptr;
  ButtonGlyph exitGlyph_;
  ButtonGlyph helpGlyph_;
  ButtonGlyph hideGlyph_;
  bool timerRunning_ = false;
  bool shown_ = false;
  std::optional<MainWindow> logic_;
};

}  // namespace cardwedge
