#include "running_instance_win32.h"

#include "application_window_win32.h"
#include "texts.h"
#include "wide_text.h"

namespace cardwedge {
namespace {

// "Local\": the user's session. The system drops the mutex with its process, however it ends.
constexpr wchar_t kMutexName[] = L"Local\\cardwedge-running-program";
// A running program that holds the mutex but has no window yet is given this long.
constexpr int kFindAttempts = 20;
constexpr DWORD kFindWaitMs = 250;

}  // namespace

RunningInstanceWin32::RunningInstanceWin32() : mutex_(CreateMutexW(nullptr, FALSE, kMutexName)) {
  // Without the mutex this start runs as it always did.
  claimed_ = !mutex_.Valid() || GetLastError() != ERROR_ALREADY_EXISTS;
}

bool RunningInstanceWin32::AskRunningProgramForward() const {
  const std::wstring title = Widen(texts::kApplicationTitle);
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    // The taskbar entry: restored, it shows the main window again, and activated, it passes the
    // activation on to it.
    if (HWND window = FindWindowW(kApplicationWindowClass, title.c_str())) {
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      SetForegroundWindow(window);
      return true;
    }
    Sleep(kFindWaitMs);
  }
  return false;
}

}  // namespace cardwedge
