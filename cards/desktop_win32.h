#pragma once

#include "desktop.h"

// <windows.h> stays out of this header, with its macros; with STRICT (mingw-w64's default) an
// HWND is a pointer to this structure, so the shell passes its HWND as it is.
struct HWND__;

namespace cardwedge {

// Delivery on Windows: the card text on the clipboard as CF_TEXT in code page 936 and as
// CF_UNICODETEXT, the application's windows minimised, the keys injected with SendInput. Keys go
// out only once another application's window is in the foreground: activation after minimising
// reaches the other application asynchronously.
class DesktopWin32 final : public Desktop {
 public:
  // mainWindow owns the clipboard; minimising covers every top-level window of this process.
  explicit DesktopWin32(HWND__* mainWindow);

  void SetClipboardText(std::string_view cardText) override;
  void MinimiseApplication() override;
  void SendKeyEvent(KeyEvent event) override;

 private:
  HWND__* mainWindow_;
};

}  // namespace cardwedge
