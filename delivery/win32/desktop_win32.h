#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>

#include "clock.h"
#include "delayed_paste_judge.h"
#include "desktop.h"

// <windows.h> stays out of this header, with its macros; with STRICT (mingw-w64's default) an
// HWND is a pointer to this structure.
struct HWND__;

namespace cardwedge {

class ClipboardOwnerWin32;

// Delivery on Windows: the card text on the clipboard with delayed rendering (clipboard_owner_
// win32.h), the application's windows minimised, the keys injected with SendInput. Keys go out
// only once another application's window is in the foreground: activation after minimising
// reaches the other application asynchronously. The Enter waits for the proof that the
// application in front fetched the text (DelayedPasteJudge); the verdicts that are no refusal go
// to `diagnostics`.
class DesktopWin32 final : public Desktop {
 public:
  // Raises DesktopError when the clipboard's owner window cannot be made.
  explicit DesktopWin32(std::ostream* diagnostics = nullptr);
  ~DesktopWin32() override;
  DesktopWin32(const DesktopWin32&) = delete;
  DesktopWin32& operator=(const DesktopWin32&) = delete;

  void SetClipboardText(std::string_view cardText) override;
  // Minimises every top-level window of this process.
  void MinimiseApplication() override;
  // Also lets the clipboard managers' reads of the new text end before the Ctrl+V.
  void WaitForOtherApplicationInFront() override;
  void SendKeyEvent(KeyEvent event) override;
  void WaitForPasteTaken() override;

  // The hidden window that owns our clipboard contents.
  HWND__* ClipboardOwner() const;

 private:
  // On the clipboard owner's thread: whether a fetch by that process gets the text now.
  bool RenderFor(unsigned long openerProcess);
  std::string NotTakenReason() const;

  SystemClock clock_;
  std::ostream* diagnostics_;
  Clock::TimePoint offeredAt_;
  std::mutex mutex_;
  std::condition_variable fetched_;
  DelayedPasteJudge judge_;  // guarded by mutex_: fetches come on the owner's thread
  // Last, so that it goes first: its thread asks RenderFor until it ends.
  std::unique_ptr<ClipboardOwnerWin32> clipboard_;
};

}  // namespace cardwedge
