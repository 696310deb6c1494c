#include "clipboard_owner_win32.h"

#include <windows.h>

#include <cstring>
#include <future>
#include <set>
#include <string>

#include "desktop.h"
#include "windows_error.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

// Card texts are in the ANSI code page of the systems the readers were set up for.
constexpr UINT kCardCodePage = 936;
// Chinese (PRC): tells receivers, and Windows when it converts CF_TEXT itself, that our CF_TEXT
// is in code page 936 whatever this system's own code page is.
constexpr LCID kCardLocale = 0x0804;
constexpr UINT kFormats[] = {CF_TEXT, CF_UNICODETEXT, CF_LOCALE};

// Clipboard viewers and managers open the clipboard for a moment after every change; a program
// that keeps it open longer than this refuses delivery.
constexpr int kOpenClipboardAttempts = 5;
constexpr DWORD kOpenClipboardPauseMs = 10;

// Requests from other threads to the owner's.
constexpr UINT kOfferMessage = WM_APP + 1;
constexpr UINT kRenderAllMessage = WM_APP + 2;
constexpr UINT kCloseMessage = WM_APP + 3;
constexpr wchar_t kWindowClass[] = L"CardwedgeClipboardOwner";

// The card text in UTF-16 with its terminating zero. Bytes that stand for no character in code
// page 936 become the code page's default character.
std::wstring CodePage936ToUtf16(std::string_view text) {
  std::wstring wide;
  if (!text.empty()) {
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(kCardCodePage, 0, text.data(), length, nullptr, 0);
    if (wideLength <= 0) {
      throw DesktopError("the card text cannot be converted from code page 936" +
                         WindowsErrorSuffix(GetLastError()));
    }
    wide.resize(static_cast<std::size_t>(wideLength));
    MultiByteToWideChar(kCardCodePage, 0, text.data(), length, wide.data(), wideLength);
  }
  wide.push_back(L'\0');
  return wide;
}

// Movable global memory holding a copy of `size` bytes, for SetClipboardData; null when there is
// no memory.
HGLOBAL GlobalCopy(const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, data, size);
  GlobalUnlock(memory);
  return memory;
}

// Waits `milliseconds`, answering meanwhile the messages other threads send to this one: a
// program holding the clipboard open may be waiting on us to render.
void PauseAnsweringSentMessages(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (DWORD waited = 0; waited < milliseconds; waited = GetTickCount() - start) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - waited, QS_SENDMESSAGE) ==
        WAIT_OBJECT_0) {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
}

bool OpenClipboardPatiently(HWND owner) {
  for (int attempt = 1;; ++attempt) {
    if (OpenClipboard(owner)) return true;
    if (attempt == kOpenClipboardAttempts) return false;
    PauseAnsweringSentMessages(kOpenClipboardPauseMs);
  }
}

}  // namespace

// The current text in each format, and which formats Windows has not had rendered yet.
struct ClipboardOwnerWin32::State {
  RenderPolicy render;
  std::string ansi;  // with its terminating zero
  std::wstring unicode;
  std::set<UINT> delayed;

  HGLOBAL Memory(UINT format) const {
    switch (format) {
      case CF_TEXT:
        return GlobalCopy(ansi.data(), ansi.size());
      case CF_UNICODETEXT:
        return GlobalCopy(unicode.data(), unicode.size() * sizeof(wchar_t));
      case CF_LOCALE:
        return GlobalCopy(&kCardLocale, sizeof kCardLocale);
      default:
        return nullptr;
    }
  }

  // With the clipboard open: hands `format` to Windows, which keeps it from then on.
  void Render(UINT format) {
    HGLOBAL memory = Memory(format);
    if (memory == nullptr) return;
    if (SetClipboardData(format, memory) == nullptr) {
      GlobalFree(memory);
      return;
    }
    delayed.erase(format);
  }

  // Our clipboard opened by us, each delayed format rendered.
  void RenderAll(HWND owner) {
    if (delayed.empty() || !OpenClipboardPatiently(owner)) return;
    if (GetClipboardOwner() == owner) {
      for (UINT format : std::set<UINT>(delayed)) Render(format);
    }
    CloseClipboard();
  }
};

namespace {

struct OfferRequest {
  std::string ansi;
  std::wstring unicode;
  const std::function<void()>& offered;
  std::string error;  // empty when offered
};

// Puts the request's text on the clipboard, every format delayed.
void OfferDelayed(HWND window, ClipboardOwnerWin32::State& state, OfferRequest& request) {
  if (!OpenClipboardPatiently(window)) {
    request.error = "the clipboard cannot be opened: another program holds it open" +
                    WindowsErrorSuffix(GetLastError());
    return;
  }
  if (!EmptyClipboard()) {
    request.error = "the clipboard cannot be emptied" + WindowsErrorSuffix(GetLastError());
    CloseClipboard();
    return;
  }
  state.ansi = std::move(request.ansi);
  state.unicode = std::move(request.unicode);
  state.delayed.clear();
  for (UINT format : kFormats) {
    // Delayed: the handle given back is the null one given, so only the error tells.
    SetLastError(ERROR_SUCCESS);
    SetClipboardData(format, nullptr);
    if (const DWORD error = GetLastError(); error != ERROR_SUCCESS) {
      request.error = "the clipboard refused the card text's format " + std::to_string(format) +
                      WindowsErrorSuffix(error);
      break;
    }
    state.delayed.insert(format);
  }
  CloseClipboard();
  // Every fetch answered after this is of the new text: this thread answers them one by one.
  if (request.offered) request.offered();
}

LRESULT CALLBACK OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state =
      reinterpret_cast<ClipboardOwnerWin32::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kOfferMessage:
      OfferDelayed(window, *state, *reinterpret_cast<OfferRequest*>(lParam));
      return 0;
    case kRenderAllMessage:
      state->RenderAll(window);
      return 0;
    case kCloseMessage:
      DestroyWindow(window);
      return 0;
    case WM_RENDERFORMAT: {
      // Sent from the fetcher's thread while it holds the clipboard open: the window it opened
      // it with names its process (an edit box's, not its top-level window's).
      const UINT format = static_cast<UINT>(wParam);
      if (state->delayed.count(format) == 0) return 0;
      DWORD opener = 0;
      if (const HWND openWindow = GetOpenClipboardWindow())
        GetWindowThreadProcessId(openWindow, &opener);
      if (state->render(opener)) state->Render(format);
      return 0;
    }
    case WM_RENDERALLFORMATS:
      state->RenderAll(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

ClipboardOwnerWin32::ClipboardOwnerWin32(RenderPolicy render) : state_(std::make_unique<State>()) {
  state_->render = std::move(render);
  std::promise<std::string> started;
  std::future<std::string> outcome = started.get_future();
  thread_ = std::thread(&ClipboardOwnerWin32::Run, this,
                        [this, &started](HWND__* window, const char* error) {
                          window_ = window;
                          started.set_value(error == nullptr ? "" : error);
                        });
  const std::string error = outcome.get();
  if (!error.empty()) {
    thread_.join();
    throw DesktopError(error);
  }
}

ClipboardOwnerWin32::~ClipboardOwnerWin32() {
  PostMessageW(window_, kCloseMessage, 0, 0);
  thread_.join();
}

void ClipboardOwnerWin32::Run(std::function<void(HWND__*, const char*)> started) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = OwnerProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);  // fails harmlessly when a second owner registers it again
  const HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      instance, nullptr);
  if (window == nullptr) {
    const std::string error =
        "the clipboard's owner window cannot be made" + WindowsErrorSuffix(GetLastError());
    started(nullptr, error.c_str());
    return;
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
  started(window, nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

void ClipboardOwnerWin32::Offer(std::string_view cardText, const std::function<void()>& offered) {
  // Everything is prepared before the clipboard is opened, so it is held for the least time.
  OfferRequest request{std::string(cardText) + '\0', CodePage936ToUtf16(cardText), offered, {}};
  SendMessageW(window_, kOfferMessage, 0, reinterpret_cast<LPARAM>(&request));
  if (!request.error.empty()) throw DesktopError(request.error);
}

void ClipboardOwnerWin32::RenderAll() {
  SendMessageW(window_, kRenderAllMessage, 0, 0);
}

bool ClipboardOwnerWin32::Owning() const {
  return GetClipboardOwner() == window_;
}

bool ClipboardOwnerWin32::HeldOpenByAnother() const {
  const HWND opener = GetOpenClipboardWindow();
  return opener != nullptr && opener != window_;
}

}  // namespace cardwedge
