#pragma once

#include <string>

namespace cardwedge {

// The few control properties the main window's handlers touch. Each toolkit shell (Qt in
// app/qt/, Win32 in app/win32/) implements them on its real controls; the handlers in MainWindow
// stay the same. Texts are UTF-8.
class MainWindowControls {
 public:
  virtual ~MainWindowControls() = default;

  virtual void SetPollTimerEnabled(bool enabled) = 0;  // enabling a running timer changes nothing
  virtual std::string StartStopCaption() const = 0;
  virtual void SetStartStopCaption(const std::string& caption) = 0;
  virtual void SetDetectButtonEnabled(bool enabled) = 0;
  virtual void SetStatusLine(const std::string& caption) = 0;
  virtual std::string PortBoxText() const = 0;
  virtual void SetPortBoxText(const std::string& text) = 0;

  // Modal message box with an OK button and the application title as caption, centred on the
  // screen; returns when the operator has closed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // The default error box: the text, an error icon, OK, the application title as caption.
  virtual void ShowErrorBox(const std::string& text) = 0;
  virtual void ShowHelpWindow() = 0;  // modal; returns when it is closed
  virtual void MinimiseApplication() = 0;
  virtual void CloseMainWindow() = 0;  // ends the program
};

}  // namespace cardwedge
