/*
 * Runs the main dialog: creates it, lays out and fills its controls, and stands between window
 * messages and the logic held in logic_. Button clicks and timer ticks arrive in Procedure, go on
 * to HandleMessage and from there into logic_; the overridden methods work the other way and read
 * or change the controls. The dialog is created before logic_, so handlers that need it first
 * check that it exists. window_ is set at WM_INITDIALOG and cleared at WM_DESTROY, which also ends
 * the message loop.
 */
#include "main_window_win32.h"

#include <stdexcept>
#include <utility>

#include "dialog_layout_win32.h"
#include "help_window_win32.h"
#include "logo_wic.h"
#include "resource_ids.h"
#include "screen_fit_win32.h"
#include "texts.h"
#include "wide_text.h"

namespace cardwedge {
namespace {

constexpr UINT_PTR kPollTimerId = 1;
constexpr COLORREF kFuchsia = RGB(255, 0, 255);
constexpr int kComboBoxItemHeight = 13;
constexpr int kComboBoxVisibleItems = 8;

// The click handlers by button.
constexpr std::pair<int, void (MainWindow::*)()> kClicks[] = {
    {IDC_DETECT_BUTTON, &MainWindow::OnDetectClicked},
    {IDC_SAVE_PORT_BUTTON, &MainWindow::OnSavePortClicked},
    {IDC_START_STOP_BUTTON, &MainWindow::OnStartStopClicked},
    {IDC_EXIT_BUTTON, &MainWindow::OnExitClicked},
    {IDC_HELP_BUTTON, &MainWindow::OnHelpClicked},
    {IDC_HIDE_BUTTON, &MainWindow::OnHideClicked},
};

// The buffer has one place more than the text for the terminating null, and the count
// GetWindowTextW returns cuts it off again: a text of 5 characters gets a buffer of 6 and is
// resized to 5.
std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool StartsMinimised(int showCommand) {
  return showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINIMIZED ||
         showCommand == SW_SHOWMINNOACTIVE || showCommand == SW_FORCEMINIMIZE;
}

}  // namespace

MainWindowWin32::MainWindowWin32(HINSTANCE instance, ApplicationWindowWin32& application,
                                 MainWindowLinks links)
    : instance_(instance), application_(application) {
  // WM_INITDIALOG is handled inside this call, so SetUpControls has finished, with logic_ still
  // empty, before it returns.
  window_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN_WINDOW), application.Window(),
                               Procedure, reinterpret_cast<LPARAM>(this));
  if (!window_) throw std::runtime_error("the main window cannot be created");
  logic_.emplace(*this, std::move(links));
  application.Carry(window_);
}

MainWindowWin32::~MainWindowWin32() {
  // After an ordinary close WM_DESTROY has already cleared window_, and nothing is destroyed
  // twice. Otherwise the window goes first, because it still uses the icons and the logo released
  // below.
  if (window_) DestroyWindow(window_);
  if (logo_) DeleteObject(logo_);
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void MainWindowWin32::Show(int showCommand) {
  const bool minimised = StartsMinimised(showCommand);
  application_.Show(minimised);
  if (!minimised) OpenOnce();
}

// The show event runs before the window is first seen: at start, or when the operator first
// restores a program that started minimised. Later restores do not run it again.
void MainWindowWin32::OpenOnce() {
  if (shown_ || !logic_) return;
  // Set before the show event runs, so that a restore message arriving during OnFirstShow cannot
  // start it a second time.
  shown_ = true;
  logic_->OnFirstShow();
  ShowWindow(window_, SW_SHOWNORMAL);
}

INT_PTR CALLBACK MainWindowWin32::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    // CreateDialogParamW has not returned yet, but SetUpControls already needs window_ to find the
    // controls.
    reinterpret_cast<MainWindowWin32*>(lParam)->window_ = window;
  }
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no pointer here and get the
  // dialog's default handling.
  auto* self = reinterpret_cast<MainWindowWin32*>(GetWindowLongPtrW(window, DWLP_USER));
  return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR MainWindowWin32::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetUpControls();
      return TRUE;
    case WM_TIMER:
      if (wParam == kPollTimerId && logic_) logic_->OnPollTick();
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && logic_) {
        for (const auto& [id, handler] : kClicks) {
          if (LOWORD(wParam) == id) logic_->Click(handler);
        }
      }
      return TRUE;  // Enter and Escape (IDOK, IDCANCEL) do nothing here
    case ApplicationWindowWin32::kApplicationRestored:
      OpenOnce();
      return TRUE;
    case WM_SYSCOMMAND:
      // Minimised, the program leaves the screen with its taskbar entry, which owns this window.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        application_.Minimise();
        // A dialog procedure's return value only says whether the message was handled; the
        // message's own result goes into DWLP_MSGRESULT.
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == Control(IDC_STATUS_LINE)) {
        auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kFuchsia);
        SetBkColor(dc, GetSysColor(COLOR_GRADIENTACTIVECAPTION));
        // The WM_CTLCOLOR messages are an exception among dialog messages: the brush is returned
        // directly. It is a system brush, which must not be deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_GRADIENTACTIVECAPTION));
      }
      return FALSE;
    case WM_CLOSE:
      DestroyWindow(window_);
      return TRUE;
    case WM_DESTROY:
      // The timer is stopped while window_ still holds the handle. Clearing it afterwards keeps
      // the destructor from destroying the window again and makes Window() return null, so the
      // message loop no longer passes messages to this dialog.
      KillTimer(window_, kPollTimerId);
      timerRunning_ = false;
      window_ = nullptr;
      PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

void MainWindowWin32::SetUpControls() {
  const DesignedLayout layout = ReadDesignedLayout(instance_, IDD_MAIN_WINDOW);
  PlaceAsDesigned(window_, layout);
  // Comes after the layout, because it measures the window's outer size to decide whether the
  // window fits.
  PlaceOnScreen(window_, POINT{layout.window.left, layout.window.top});
  SetWindowTextW(window_, Widen(texts::kMainWindowCaption).c_str());

  bigIcon_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CARDWEDGE), IMAGE_ICON, 32, 32, 0));
  smallIcon_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CARDWEDGE), IMAGE_ICON, 16, 16, 0));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  // The port box: entries 1 to kPortBoxEntries; its closed height is the layout's, its list drops
  // below.
  HWND comboBox = Control(IDC_PORT_BOX);
  for (int entry = 1; entry <= kPortBoxEntries; ++entry) {
    SendMessageW(comboBox, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(std::to_wstring(entry).c_str()));
  }
  SendMessageW(comboBox, CB_SETITEMHEIGHT, 0, kComboBoxItemHeight);
  for (const DesignedLayout::Control& control : layout.controls) {
    if (control.id != IDC_PORT_BOX) continue;
    const RECT& place = control.place;
    const int closedHeight = place.bottom - place.top;
    // The index -1 means the closed box's own field, not a list row. Its height leaves out the
    // borders: a closed height of 21 with an edge of 2 gives 15.
    SendMessageW(comboBox, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 closedHeight - GetSystemMetrics(SM_CYEDGE) * 3);
    // A combo box's window height includes its dropped list, so room for the visible rows is
    // added: 21 + 8 * 13 + 2 = 127.
    MoveWindow(comboBox, place.left, place.top, place.right - place.left,
               closedHeight + kComboBoxVisibleItems * kComboBoxItemHeight + 2, FALSE);
  }
  SetWindowTextW(comboBox, Widen(kPortBoxDesignText).c_str());

  exitGlyph_ = ButtonGlyph(Control(IDC_EXIT_BUTTON), instance_, IDB_GLYPH_EXIT);
  helpGlyph_ = ButtonGlyph(Control(IDC_HELP_BUTTON), instance_, IDB_GLYPH_HELP);
  hideGlyph_ = ButtonGlyph(Control(IDC_HIDE_BUTTON), instance_, IDB_GLYPH_HIDE);
  hints_ = CreateHintWindow(window_, instance_);
  // Static, so that the pointers given to AddHint stay valid after this method returns.
  static const std::wstring kHideHint = Widen(texts::kHideHint);
  static const std::wstring kExitHint = Widen(texts::kExitHint);
  AddHint(hints_, Control(IDC_HIDE_BUTTON), kHideHint.c_str());
  AddHint(hints_, Control(IDC_EXIT_BUTTON), kExitHint.c_str());

  for (const DesignedLayout::Control& control : layout.controls) {
    if (control.id != IDC_LOGO) continue;
    // The picture is scaled to the control's designed size. If it cannot be decoded, logo_ stays
    // null and the window opens without it.
    logo_ = LoadLogoBitmap(instance_, IDR_LOGO_JPEG, control.place.right - control.place.left,
                           control.place.bottom - control.place.top);
    SendMessageW(Control(IDC_LOGO), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
  }
}

// Enabling a timer that already runs does nothing, since SetTimer with the same id would restart
// the interval and put off the next tick.
void MainWindowWin32::SetPollTimerEnabled(bool enabled) {
  if (!enabled) {
    KillTimer(window_, kPollTimerId);
  } else if (!timerRunning_) {
    SetTimer(window_, kPollTimerId, static_cast<UINT>(kPollInterval.count()), nullptr);
  }
  timerRunning_ = enabled;
}

std::string MainWindowWin32::StartStopCaption() const {
  return Narrow(TextOf(Control(IDC_START_STOP_BUTTON)));
}
void MainWindowWin32::SetStartStopCaption(const std::string& caption) {
  SetWindowTextW(Control(IDC_START_STOP_BUTTON), Widen(caption).c_str());
}
void MainWindowWin32::SetDetectButtonEnabled(bool enabled) {
  EnableWindow(Control(IDC_DETECT_BUTTON), enabled);
}
void MainWindowWin32::SetStatusLine(const std::string& caption) {
  SetWindowTextW(Control(IDC_STATUS_LINE), Widen(caption).c_str());
}
std::string MainWindowWin32::PortBoxText() const {
  return Narrow(TextOf(Control(IDC_PORT_BOX)));
}
void MainWindowWin32::SetPortBoxText(const std::string& text) {
  HWND comboBox = Control(IDC_PORT_BOX);
  SetWindowTextW(comboBox, Widen(text).c_str());
  SendMessageW(comboBox, CB_SETEDITSEL, 0, MAKELPARAM(0, 0));  // a long text shows its beginning
}

// The box runs its own message loop until it is closed, so poll ticks go on reaching logic_ before
// this call returns.
void MainWindowWin32::ShowMessage(const std::string& text) {
  MessageBoxW(window_, Widen(text).c_str(), Widen(texts::kApplicationTitle).c_str(), MB_OK);
}

void MainWindowWin32::ShowErrorBox(const std::string& text) {
  MessageBoxW(window_, Widen(text).c_str(), Widen(texts::kApplicationTitle).c_str(),
              MB_OK | MB_ICONERROR);
}

void MainWindowWin32::ShowHelpWindow() {
  ShowHelpWindowWin32(instance_, window_);
}

void MainWindowWin32::MinimiseApplication() {
  application_.Minimise();
}

void MainWindowWin32::CloseMainWindow() {
  // Sent, not posted: when this returns, WM_DESTROY has been handled and window_ is null. logic_
  // lives on until this object is destroyed, so a handler of its own may make this call.
  SendMessageW(window_, WM_CLOSE, 0, 0);
}

}  // namespace cardwedge
