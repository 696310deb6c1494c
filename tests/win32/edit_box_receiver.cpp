// A receiving window for delivery tests: one focused single-line edit box. Each Enter appends
// what the box holds at that moment, in UTF-8, and a newline to the file named on the command
// line, then empties the box; a paste that arrived after its Enter shows as a line without it.
// Prints "ready" once its window is in the foreground with the box focused.
//
//   cardwedge_test_receiver_win32.exe [--ignore-paste | --open-null] RECEIVED-FILE
//
// --ignore-paste: the box takes no paste and fetches nothing, as a window that ignores Ctrl+V.
// --open-null: the box pastes with the clipboard opened without a window, as OLE's clipboard and
// RichEdit may: who fetched cannot be told.
#include <windows.h>

#include <cstdio>
#include <string>

#include "wide_text.h"

namespace {

constexpr UINT_PTR kReadyTimer = 1;
constexpr UINT kReadyPollMs = 10;

enum class Paste { kEditBox, kIgnored, kOpenedWithoutWindow };

HWND edit = nullptr;
WNDPROC editProcedure = nullptr;
FILE* received = nullptr;
Paste paste = Paste::kEditBox;

// The paste of --open-null: the Unicode text put in at the caret.
void PasteOpenedWithoutWindow() {
  if (!OpenClipboard(nullptr)) return;
  if (HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(GlobalLock(text)));
    GlobalUnlock(text);
  }
  CloseClipboard();
}

void RecordLine() {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  const std::string line = cardwedge::Narrow(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), received);
  std::fflush(received);
  SetWindowTextW(edit, L"");
}

// Enter is recorded on its key-down, when the paste typed before it must already be in the box;
// its character is swallowed so that the single-line box does not beep.
LRESULT CALLBACK EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    RecordLine();
    return 0;
  }
  if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) return 0;
  if (message == WM_PASTE && paste != Paste::kEditBox) {
    if (paste == Paste::kOpenedWithoutWindow) PasteOpenedWithoutWindow();
    return 0;
  }
  return CallWindowProcW(editProcedure, window, message, wParam, lParam);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kReadyTimer && GetForegroundWindow() == window && GetFocus() == edit) {
        KillTimer(window, kReadyTimer);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
      }
      return 0;
    case WM_SETFOCUS:
      SetFocus(edit);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring option = argc == 3 ? argv[1] : L"";
  if (option == L"--ignore-paste") paste = Paste::kIgnored;
  if (option == L"--open-null") paste = Paste::kOpenedWithoutWindow;
  if (argc < 2 || argc > 3 || (argc == 3 && paste == Paste::kEditBox)) {
    std::fputs(
        "usage: cardwedge_test_receiver_win32 [--ignore-paste | --open-null] RECEIVED-FILE\n",
        stderr);
    return 2;
  }
  received = _wfopen(argv[argc - 1], L"ab");
  if (received == nullptr) {
    std::fputs("the received file cannot be opened\n", stderr);
    return 2;
  }

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"CardwedgeTestReceiver";
  RegisterClassW(&windowClass);
  const HWND window =
      CreateWindowExW(0, windowClass.lpszClassName, L"Receiver", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 480, 120, nullptr, nullptr, instance, nullptr);
  edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10,
                         10, 440, 28, window, nullptr, instance, nullptr);
  if (window == nullptr || edit == nullptr) {
    std::fputs("the receiving window cannot be created\n", stderr);
    return 2;
  }
  editProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProcedure)));
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  SetFocus(edit);
  SetTimer(window, kReadyTimer, kReadyPollMs, nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  std::fclose(received);
  return 0;
}
