#include "desktop_win32.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "poll_until.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

// Card texts are in the ANSI code page of the systems the readers were set up for.
constexpr UINT kCardCodePage = 936;
// Chinese (PRC): tells receivers, and Windows when it converts CF_TEXT itself, that our CF_TEXT
// is in code page 936 whatever this system's own code page is.
constexpr LCID kCardLocale = 0x0804;

// Clipboard viewers and managers open the clipboard for a moment after every change; a program
// that keeps it open longer than this refuses delivery.
constexpr int kOpenClipboardAttempts = 5;
constexpr auto kOpenClipboardPause = 10ms;

constexpr auto kForegroundPoll = 1ms;

std::string ErrorSuffix(DWORD error) {
  return " (Windows error " + std::to_string(error) + ")";
}

// Movable global memory for the clipboard, freed unless the clipboard has taken it.
class ClipboardMemory {
 public:
  ClipboardMemory(const void* data, std::size_t size)
      : memory_(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size)) {
    if (memory_ == nullptr)
      throw DesktopError("no memory for the clipboard" + ErrorSuffix(GetLastError()));
    void* target = GlobalLock(memory_);
    if (target == nullptr) {
      const DWORD error = GetLastError();
      GlobalFree(memory_);
      throw DesktopError("clipboard memory cannot be locked" + ErrorSuffix(error));
    }
    std::memcpy(target, data, size);
    GlobalUnlock(memory_);
  }
  ~ClipboardMemory() {
    if (memory_ != nullptr) GlobalFree(memory_);
  }
  ClipboardMemory(const ClipboardMemory&) = delete;
  ClipboardMemory& operator=(const ClipboardMemory&) = delete;

  // Hands the memory to the clipboard, which owns it from then on.
  void PutOnClipboard(UINT format, const char* formatName) {
    if (SetClipboardData(format, memory_) == nullptr) {
      throw DesktopError(std::string("the clipboard refused the ") + formatName +
                         ErrorSuffix(GetLastError()));
    }
    memory_ = nullptr;
  }

 private:
  HGLOBAL memory_;
};

// The clipboard opened for us, closed on every way out.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    for (int attempt = 1;; ++attempt) {
      if (OpenClipboard(owner)) return;
      if (attempt == kOpenClipboardAttempts) {
        throw DesktopError("the clipboard cannot be opened: another program holds it open" +
                           ErrorSuffix(GetLastError()));
      }
      std::this_thread::sleep_for(kOpenClipboardPause);
    }
  }
  ~OpenedClipboard() { CloseClipboard(); }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

// The card text in UTF-16 with its terminating zero. Bytes that stand for no character in code
// page 936 become the code page's default character.
std::wstring CodePage936ToUtf16(std::string_view text) {
  std::wstring wide;
  if (!text.empty()) {
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(kCardCodePage, 0, text.data(), length, nullptr, 0);
    if (wideLength <= 0) {
      throw DesktopError("the card text cannot be converted from code page 936" +
                         ErrorSuffix(GetLastError()));
    }
    wide.resize(static_cast<std::size_t>(wideLength));
    MultiByteToWideChar(kCardCodePage, 0, text.data(), length, wide.data(), wideLength);
  }
  wide.push_back(L'\0');
  return wide;
}

bool IsOurs(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId();
}

// The visible top-level windows of this process that no other window owns; the windows they own
// (the help window) go with them.
BOOL CALLBACK CollectOwnerWindow(HWND window, LPARAM windows) {
  if (IsOurs(window) && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  }
  return TRUE;
}

// True when another application's window is in front. Keys sent while no window or the desktop
// window is in front reach nobody.
bool ForegroundHasLeftUs() {
  const HWND foreground = GetForegroundWindow();
  return foreground != nullptr && foreground != GetDesktopWindow() && !IsOurs(foreground);
}

}  // namespace

// The clipboard needs an owner window; a message-only one is never shown and never activated.
DesktopWin32::DesktopWin32()
    : clipboardOwner_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr)) {
  if (clipboardOwner_ == nullptr) {
    throw DesktopError("the clipboard's owner window cannot be made" + ErrorSuffix(GetLastError()));
  }
}

DesktopWin32::~DesktopWin32() {
  DestroyWindow(clipboardOwner_);
}

void DesktopWin32::SetClipboardText(std::string_view cardText) {
  // Everything is prepared before the clipboard is opened, so it is held for the least time.
  std::string text(cardText);
  ClipboardMemory ansi(text.c_str(), text.size() + 1);
  const std::wstring wide = CodePage936ToUtf16(cardText);
  ClipboardMemory unicode(wide.data(), wide.size() * sizeof(wchar_t));
  ClipboardMemory locale(&kCardLocale, sizeof kCardLocale);

  OpenedClipboard clipboard(clipboardOwner_);
  if (!EmptyClipboard()) {
    throw DesktopError("the clipboard cannot be emptied" + ErrorSuffix(GetLastError()));
  }
  ansi.PutOnClipboard(CF_TEXT, "text");
  unicode.PutOnClipboard(CF_UNICODETEXT, "Unicode text");
  locale.PutOnClipboard(CF_LOCALE, "locale");
}

void DesktopWin32::MinimiseApplication() {
  std::vector<HWND> windows;
  EnumWindows(CollectOwnerWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (IsIconic(window)) continue;
    // WORKAROUND: under Wine, ShowWindow leaves owned pop-ups showing, and one left showing took
    // the activation back (and the keys with it) under openbox. Hide them as the minimise button
    // does; restoring through the system menu or the window manager shows them again.
    ShowOwnedPopups(window, FALSE);
    ShowWindow(window, SW_MINIMIZE);
  }
}

// Windows (and Wine) activate the next application asynchronously, through its own thread;
// keys sent before that can land in our minimised window. Waiting pumps nothing: we are inside
// a timer tick and must not run another.
void DesktopWin32::WaitForOtherApplicationInFront() {
  // Keys now would reach nobody, or our own window: the card is not delivered.
  if (!PollUntil(ForegroundHasLeftUs, kDeliveryStepBound, kForegroundPoll)) {
    throw DesktopError(kNoApplicationInFront);
  }
}

void DesktopWin32::SendKeyEvent(KeyEvent event) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = event.virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(event.virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = event.keyUp ? KEYEVENTF_KEYUP : 0;
  if (SendInput(1, &input, sizeof input) != 1) {
    throw DesktopError("key " + std::to_string(event.virtualKey) +
                       " cannot be typed: the input is blocked" + ErrorSuffix(GetLastError()));
  }
}

// Unlike on X11, the Enter needs no wait for the paste: the receiving thread takes its input in
// order, and an edit box pastes while it handles the Ctrl+V.
void DesktopWin32::WaitForPasteTaken() {}

}  // namespace cardwedge
