// DesktopWin32's clipboard against Wine's real clipboard. Its owner is a message-only window:
// those need no display, so these run where the tests have none.
#include "desktop_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

// A hidden window that only receives messages, destroyed with the object.
class MessageWindow {
 public:
  MessageWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr)) {}
  ~MessageWindow() { DestroyWindow(window_); }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND Handle() const { return window_; }

 private:
  HWND window_;
};

struct ClipboardContent {
  std::string text;  // CF_TEXT without its terminating zero
  std::wstring unicode;
  LCID locale = 0;
  HWND owner = nullptr;
};

ClipboardContent ReadClipboard() {
  ClipboardContent content;
  if (!OpenClipboard(nullptr)) return content;
  if (HANDLE text = GetClipboardData(CF_TEXT)) {
    content.text = static_cast<const char*>(GlobalLock(text));
    GlobalUnlock(text);
  }
  if (HANDLE unicode = GetClipboardData(CF_UNICODETEXT)) {
    content.unicode = static_cast<const wchar_t*>(GlobalLock(unicode));
    GlobalUnlock(unicode);
  }
  if (HANDLE locale = GetClipboardData(CF_LOCALE)) {
    std::memcpy(&content.locale, GlobalLock(locale), sizeof content.locale);
    GlobalUnlock(locale);
  }
  content.owner = GetClipboardOwner();
  CloseClipboard();
  return content;
}

struct ClipboardCase {
  const char* name;
  std::string cardText;  // code page 936
  std::wstring unicode;
};

TEST(DesktopWin32Test, SetClipboardText_OffersCodePage936TextUnicodeTextAndChineseLocale) {
  const ClipboardCase cases[] = {
      {"ascii", "0123456789abcdef,ABCDEF,-_ ./", L"0123456789abcdef,ABCDEF,-_ ./"},
      {"chinese", "\xD6\xD0\xCE\xC4,\xBF\xA8\xBA\xC5", L"\x4E2D\x6587,\x5361\x53F7"},
      {"mixed", "No.\xC4\xE3\xBA\xC3 1", L"No.\x4F60\x597D 1"},
      {"empty", "", L""},
      {"longest", std::string(509, 'x'), std::wstring(509, L'x')},
  };
  DesktopWin32 desktop;
  for (const ClipboardCase& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.SetClipboardText(c.cardText);
    const ClipboardContent content = ReadClipboard();
    EXPECT_EQ(content.text, c.cardText);
    EXPECT_EQ(content.unicode, c.unicode);
    EXPECT_EQ(content.locale, 0x0804u);
    EXPECT_EQ(content.owner, desktop.ClipboardOwner());
  }
}

TEST(DesktopWin32Test, SetClipboardText_ClipboardHeldOpenByAnotherThread_RaisesAndLeavesIt) {
  DesktopWin32 desktop;
  desktop.SetClipboardText("before");

  std::promise<void> opened;
  std::promise<void> release;
  std::future<void> holder = std::async(std::launch::async, [&] {
    MessageWindow other;
    if (OpenClipboard(other.Handle())) {
      opened.set_value();
      // Bounded, so that a failing test cannot hang here.
      release.get_future().wait_for(30s);
      CloseClipboard();
    }
  });
  ASSERT_EQ(opened.get_future().wait_for(30s), std::future_status::ready);

  EXPECT_THROW(desktop.SetClipboardText("after"), DesktopError);
  release.set_value();
  holder.get();
  EXPECT_EQ(ReadClipboard().text, "before");

  desktop.SetClipboardText("after");
  EXPECT_EQ(ReadClipboard().text, "after");
}

// The text is offered with delayed rendering; the program's end renders what is still delayed, so
// that the last card stays on the clipboard after it.
TEST(DesktopWin32Test, TextOfferedThenDesktopGone_TextStaysOnTheClipboard) {
  {
    DesktopWin32 desktop;
    desktop.SetClipboardText("\xD6\xD0\xCE\xC4 kept");
  }
  const ClipboardContent content = ReadClipboard();
  EXPECT_EQ(content.text, "\xD6\xD0\xCE\xC4 kept");
  EXPECT_EQ(content.unicode, L"\x4E2D\x6587 kept");
  EXPECT_EQ(content.locale, 0x0804u);
}

}  // namespace
}  // namespace cardwedge
