#pragma once

#include "desktop.h"

// <windows.h> stays out of this header, with its macros; with STRICT (mingw-w64's default) an
// HWND is a pointer to this structure.
struct HWND__;

namespace cardwedge {

// Delivery on Windows: the card text on the clipboard as CF_TEXT in code page 936 and as
// CF_UNICODETEXT, the application's windows minimised, the keys injected with SendInput. Keys go
// out only once another application's window is in the foreground: activation after minimising
// reaches the other application asynchronously.
class DesktopWin32 final : public Desktop {
 public:
  // Raises DesktopError when the clipboard's owner window cannot be made.
  DesktopWin32();
  ~DesktopWin32() override;
  DesktopWin32(const DesktopWin32&) = delete;
  DesktopWin32& operator=(const DesktopWin32&) = delete;

  void SetClipboardText(std::string_view cardText) override;
  // Minimises every top-level window of this process.
  void MinimiseApplication() override;
  void WaitForOtherApplicationInFront() override;
  void SendKeyEvent(KeyEvent event) override;
  void WaitForPasteTaken() override;

  // The hidden window that owns our clipboard contents.
  HWND__* ClipboardOwner() const { return clipboardOwner_; }

 private:
  HWND__* clipboardOwner_;
};

}  // namespace cardwedge
