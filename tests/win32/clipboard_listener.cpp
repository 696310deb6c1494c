// A clipboard manager for delivery tests: a window that listens to clipboard changes
// (AddClipboardFormatListener) and reads each new text at once, as Windows' clipboard history
// and other managers do. Prints "ready" once it listens, then a line per change: "read N" for a
// text of N characters, "refused" where the text was not handed out.
//
//   cardwedge_test_clipboard_listener_win32.exe           listens until closed
//   cardwedge_test_clipboard_listener_win32.exe --print   prints the clipboard's text and ends
//                                                          (exit code 1: there is none)
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "wide_text.h"

namespace {

// The clipboard's Unicode text; nothing where it holds none or does not hand it out.
std::optional<std::wstring> ClipboardText(HWND opener) {
  std::optional<std::wstring> text;
  if (!OpenClipboard(opener)) return text;
  if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(memory));
    GlobalUnlock(memory);
  }
  CloseClipboard();
  return text;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLIPBOARDUPDATE) {
    const std::optional<std::wstring> text = ClipboardText(window);
    if (text) {
      std::printf("read %zu\n", text->size());
    } else {
      std::puts("refused");
    }
    std::fflush(stdout);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--print") {
    const std::optional<std::wstring> text = ClipboardText(nullptr);
    if (!text) return 1;
    std::fputs(cardwedge::Narrow(*text).c_str(), stdout);
    return 0;
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"CardwedgeTestClipboardListener";
  RegisterClassW(&windowClass);
  const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, instance, nullptr);
  if (window == nullptr || !AddClipboardFormatListener(window)) {
    std::fputs("the listening window cannot be made\n", stderr);
    return 2;
  }
  std::puts("ready");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
