#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "clock.h"
#include "desktop.h"
#include "native_desktop.h"
#include "x_application.h"
#include "x_display.h"

namespace cardwedge {

class ClipboardOwnerX11;

// Delivery on X11: the clipboard served by ClipboardOwnerX11, the application's windows
// iconified, the keys injected with XTest. What the receivers need beyond the plain sequence:
// keys go out only once the focus has left our windows, and the Enter only once the paste has
// been served to the application in front (GTK and Tk entries handle the Enter before an
// asynchronous paste completes).
class DesktopX11 final : public Desktop {
 public:
  // Call before any other Xlib call: our connections are used from two threads.
  static void InitialiseThreads();

  // Raises DesktopError without a display. `diagnostics`: where a delivery that could not be
  // confirmed is noted, one line each; none: not noted.
  // `applicationWindows`: ApplicationWindows::visible, our top-level windows at this moment.
  DesktopX11(std::function<std::vector<ApplicationWindows::NativeId>()> applicationWindows,
             std::ostream* diagnostics);
  ~DesktopX11() override;
  DesktopX11(const DesktopX11&) = delete;
  DesktopX11& operator=(const DesktopX11&) = delete;

  void SetClipboardText(std::string_view cardText) override;
  // Iconifies our windows, first telling the window manager that it may (AllowMinimising).
  void MinimiseApplication() override;
  // Polls the input focus until it rests on a window that is neither ours, nor none, nor the
  // root or the window manager's; raises DesktopError when it does not within the bound. That
  // window's application is the receiver.
  void WaitForOtherApplicationInFront() override;
  void SendKeyEvent(KeyEvent event) override;
  // Waits until the clipboard has served the text to the receiver since the focus wait: it asks
  // for it only when the Ctrl+V reaches it. Raises DesktopError (kPasteNotTaken) when it has not
  // within the bound; goes on, noting it, when another program took the clipboard meanwhile.
  void WaitForPasteTaken() override;

 private:
  bool IsOurs(Window window, const std::vector<ApplicationWindows::NativeId>& ours) const;
  // The window with the input focus when it is another application's, else 0.
  Window FocusOfOtherApplication() const;
  unsigned char KeyCodeFor(std::uint8_t virtualKey);
  unsigned char KeyCodeForV();
  void RestoreBorrowedKeyCode();

  std::function<std::vector<ApplicationWindows::NativeId>()> applicationWindows_;
  std::ostream* diagnostics_;
  SystemClock clock_;
  XDisplayHandle display_;
  Window windowManagerWindow_ = 0;
  std::unique_ptr<ClipboardOwnerX11> clipboard_;
  int servedBeforePaste_ = 0;          // text requests the clipboard had served before our Ctrl+V
  XApplication receiver_;              // the application in front at our Ctrl+V
  unsigned char borrowedKeyCode_ = 0;  // a spare keycode we bound to 'v', or 0
  std::chrono::steady_clock::time_point keymapSettledAt_;  // when receivers have taken it in
};

}  // namespace cardwedge
