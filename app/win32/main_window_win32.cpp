#include "main_window_win32.h"

#include <stdexcept>
#include <utility>

#include "desktop_win32.h"
#include "dialog_layout_win32.h"
#include "help_window_win32.h"
#include "logo_wic.h"
#include "resource_ids.h"
#include "texts.h"
#include "wide_text_win32.h"

namespace cardwedge {
namespace {

constexpr UINT_PTR kTimer1 = 1;
constexpr UINT kPlaceAsDesigned = WM_APP + 1;
constexpr UINT kTimer1Interval = 500;  // ms
constexpr COLORREF kFuchsia = RGB(255, 0, 255);
constexpr int kPortListEntries = 21;
constexpr int kComboBoxItemHeight = 13;
constexpr int kComboBoxVisibleItems = 8;

// The click handlers by button.
constexpr std::pair<int, void (MainWindow::*)()> kClicks[] = {
    {IDC_BUTTON1, &MainWindow::Button1Click}, {IDC_BUTTON2, &MainWindow::Button2Click},
    {IDC_BUTTON3, &MainWindow::Button3Click}, {IDC_BITBTN1, &MainWindow::BitBtn1Click},
    {IDC_BITBTN2, &MainWindow::BitBtn2Click}, {IDC_BITBTN3, &MainWindow::BitBtn3Click},
};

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

MainWindowWin32::MainWindowWin32(HINSTANCE instance, SerialControl& serial, Clock& clock,
                                 std::filesystem::path programDirectory)
    : instance_(instance) {
  window_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FORM1), nullptr, Procedure,
                               reinterpret_cast<LPARAM>(this));
  if (!window_) throw std::runtime_error("the main window cannot be created");
  desktop_ = std::make_unique<DesktopWin32>(window_);
  logic_.emplace(*this, MainWindowLinks{serial, clock, *desktop_, std::move(programDirectory)});
}

MainWindowWin32::~MainWindowWin32() {
  if (window_) DestroyWindow(window_);
  if (logo_) DeleteObject(logo_);
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void MainWindowWin32::Show(int showCommand) {
  if (StartsMinimised(showCommand)) {
    placeAtFirstRestore_ = true;
    ShowWindow(window_, SW_SHOWMINNOACTIVE);
    return;
  }
  RunFormShowOnce();
  ShowWindow(window_, SW_SHOWNORMAL);
}

// The show event runs before the window is first seen: at start, or when the operator first
// restores a window that started minimised. Later restores do not run it again.
void MainWindowWin32::RunFormShowOnce() {
  if (shown_ || !logic_) return;
  shown_ = true;
  logic_->FormShow();
}

INT_PTR CALLBACK MainWindowWin32::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<MainWindowWin32*>(lParam)->window_ = window;
  }
  auto* self = reinterpret_cast<MainWindowWin32*>(GetWindowLongPtrW(window, DWLP_USER));
  return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainWindowWin32::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetUpControls();
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimer1 && logic_) logic_->Timer1Timer();
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && logic_) {
        for (const auto& [id, handler] : kClicks) {
          if (LOWORD(wParam) == id) logic_->Click(handler);
        }
      }
      return TRUE;  // Enter and Escape (IDOK, IDCANCEL) do nothing here
    case WM_QUERYOPEN:
      RunFormShowOnce();
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_SIZE:
      if (wParam == SIZE_RESTORED && IsWindowVisible(window_)) RunFormShowOnce();
      if (wParam == SIZE_RESTORED && placeAtFirstRestore_) {
        // A window that started minimised opens at its place too, not where the window
        // manager put it; moved once the restore is through.
        placeAtFirstRestore_ = false;
        PostMessageW(window_, kPlaceAsDesigned, 0, 0);
      }
      return FALSE;
    case kPlaceAsDesigned:
      SetWindowPos(window_, nullptr, designedOrigin_.x, designedOrigin_.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == Control(IDC_LABEL1)) {
        auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kFuchsia);
        SetBkColor(dc, GetSysColor(COLOR_GRADIENTACTIVECAPTION));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_GRADIENTACTIVECAPTION));
      }
      return FALSE;
    case WM_CLOSE:
      DestroyWindow(window_);
      return TRUE;
    case WM_DESTROY:
      KillTimer(window_, kTimer1);
      timerRunning_ = false;
      window_ = nullptr;
      PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

void MainWindowWin32::SetUpControls() {
  const DesignedLayout layout = ReadDesignedLayout(instance_, IDD_FORM1);
  PlaceAsDesigned(window_, layout);
  designedOrigin_ = POINT{layout.window.left, layout.window.top};
  SetWindowTextW(window_, Widen(texts::kMainWindowCaption).c_str());

  bigIcon_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CARDWEDGE), IMAGE_ICON, 32, 32, 0));
  smallIcon_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CARDWEDGE), IMAGE_ICON, 16, 16, 0));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  // The port box: entries 1 to 21; its closed height is the layout's, its list drops below.
  HWND comboBox = Control(IDC_COMBOBOX1);
  for (int entry = 1; entry <= kPortListEntries; ++entry) {
    SendMessageW(comboBox, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(std::to_wstring(entry).c_str()));
  }
  SendMessageW(comboBox, CB_SETITEMHEIGHT, 0, kComboBoxItemHeight);
  for (const DesignedLayout::Control& control : layout.controls) {
    if (control.id != IDC_COMBOBOX1) continue;
    const RECT& place = control.place;
    const int closedHeight = place.bottom - place.top;
    SendMessageW(comboBox, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 closedHeight - GetSystemMetrics(SM_CYEDGE) * 3);
    MoveWindow(comboBox, place.left, place.top, place.right - place.left,
               closedHeight + kComboBoxVisibleItems * kComboBoxItemHeight + 2, FALSE);
  }
  SetWindowTextW(comboBox, L"4");

  exitGlyph_ = ButtonGlyph(Control(IDC_BITBTN1), instance_, IDB_GLYPH_EXIT);
  helpGlyph_ = ButtonGlyph(Control(IDC_BITBTN2), instance_, IDB_GLYPH_HELP);
  hideGlyph_ = ButtonGlyph(Control(IDC_BITBTN3), instance_, IDB_GLYPH_HIDE);
  hints_ = CreateHintWindow(window_, instance_);
  static const std::wstring kHideHint = Widen(texts::kHideHint);
  static const std::wstring kExitHint = Widen(texts::kExitHint);
  AddHint(hints_, Control(IDC_BITBTN3), kHideHint.c_str());
  AddHint(hints_, Control(IDC_BITBTN1), kExitHint.c_str());

  for (const DesignedLayout::Control& control : layout.controls) {
    if (control.id != IDC_IMAGE1) continue;
    logo_ = LoadLogoBitmap(instance_, IDR_LOGO_JPEG, control.place.right - control.place.left,
                           control.place.bottom - control.place.top);
    SendMessageW(Control(IDC_IMAGE1), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
  }
}

void MainWindowWin32::SetTimer1Enabled(bool enabled) {
  if (!enabled) {
    KillTimer(window_, kTimer1);
  } else if (!timerRunning_) {
    SetTimer(window_, kTimer1, kTimer1Interval, nullptr);
  }
  timerRunning_ = enabled;
}

std::string MainWindowWin32::Button3Caption() const {
  return Narrow(TextOf(Control(IDC_BUTTON3)));
}
void MainWindowWin32::SetButton3Caption(const std::string& caption) {
  SetWindowTextW(Control(IDC_BUTTON3), Widen(caption).c_str());
}
void MainWindowWin32::SetButton1Enabled(bool enabled) {
  EnableWindow(Control(IDC_BUTTON1), enabled);
}
void MainWindowWin32::SetLabel1Caption(const std::string& caption) {
  SetWindowTextW(Control(IDC_LABEL1), Widen(caption).c_str());
}
std::string MainWindowWin32::ComboBox1Text() const {
  return Narrow(TextOf(Control(IDC_COMBOBOX1)));
}
void MainWindowWin32::SetComboBox1Text(const std::string& text) {
  HWND comboBox = Control(IDC_COMBOBOX1);
  SetWindowTextW(comboBox, Widen(text).c_str());
  SendMessageW(comboBox, CB_SETEDITSEL, 0, MAKELPARAM(0, 0));  // a long text shows its beginning
}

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
  if (!IsIconic(window_)) ShowWindow(window_, SW_MINIMIZE);
}

void MainWindowWin32::CloseMainWindow() {
  SendMessageW(window_, WM_CLOSE, 0, 0);
}

}  // namespace cardwedge
