#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <thread>

// <windows.h> stays out of this header, with its macros; with STRICT (mingw-w64's default) an
// HWND is a pointer to this structure.
struct HWND__;

namespace cardwedge {

// The owner of our clipboard contents: a message-only window on a thread of its own, so that
// Windows' requests to render a format are answered at once, whatever the user-interface thread
// is doing (a receiver's fetch blocks until they are). The card text is offered with delayed
// rendering (CF_TEXT in code page 936, CF_UNICODETEXT, CF_LOCALE): each fetch of a format not yet
// rendered reaches the owner, which asks `render` whether to hand it to the opener's process.
class ClipboardOwnerWin32 {
 public:
  // Called on the owner's thread; `openerProcess` is 0 where the opener gave no window.
  using RenderPolicy = std::function<bool(unsigned long openerProcess)>;

  // Raises DesktopError when the owner window cannot be made.
  explicit ClipboardOwnerWin32(RenderPolicy render);
  // Renders what is still delayed, so that the last text stays on the clipboard after us.
  ~ClipboardOwnerWin32();
  ClipboardOwnerWin32(const ClipboardOwnerWin32&) = delete;
  ClipboardOwnerWin32& operator=(const ClipboardOwnerWin32&) = delete;

  // Puts the card text (code page 936) on the clipboard, every format delayed. `offered` runs on
  // the owner's thread once the text is there, before any fetch of it is answered (and after the
  // last fetch of the text before). Raises DesktopError when the clipboard cannot be had.
  void Offer(std::string_view cardText, const std::function<void()>& offered = {});
  // Renders every format still delayed: from here on the text no longer depends on this process.
  // Where another program holds the clipboard open for long, the formats stay delayed.
  void RenderAll();
  // Whether the clipboard still holds our contents.
  bool Owning() const;
  // Whether another window holds the clipboard open now (a program that opens it without a
  // window cannot be seen).
  bool HeldOpenByAnother() const;

  HWND__* Window() const { return window_; }

  // What the owner's thread keeps of the current text (clipboard_owner_win32.cpp).
  struct State;

 private:
  void Run(std::function<void(HWND__*, const char*)> started);

  std::unique_ptr<State> state_;  // used on the owner's thread only
  HWND__* window_ = nullptr;
  std::thread thread_;
};

}  // namespace cardwedge
