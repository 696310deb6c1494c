/*
 * Runs the help window as a modal dialog: memos separated by splitters, stacked from the top, and
 * an OK button. ShowHelpWindowWin32 keeps a HelpWindow on its stack and hands its address to the
 * dialog, whose procedure forwards messages to it. The current heights live in the controls
 * themselves, so a drag first resizes the memo above the splitter, and StackFromTop then measures
 * the stack again and moves it to fit.
 */
#include "help_window_win32.h"

#include <algorithm>
#include <array>

#include "button_glyph_win32.h"
#include "dialog_layout_win32.h"
#include "help_layout.h"
#include "resource_ids.h"
#include "screen_fit_win32.h"
#include "splitter_win32.h"

namespace cardwedge {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

// The panel's contents from the top: memo, splitter, memo, ...; each splitter resizes the memo
// just above it.
constexpr std::array kStack = {
    IDC_INSTRUCTIONS_MEMO, IDC_INSTRUCTIONS_SPLITTER, IDC_NOTES_MEMO, IDC_NOTES_SPLITTER,
    IDC_PROMOTION_MEMO,    IDC_PROMOTION_SPLITTER,    IDC_MAKER_MEMO};

class HelpWindow {
 public:
  explicit HelpWindow(HINSTANCE instance) : instance_(instance) {}
  // Runs once the modal call has returned and the dialog is gone, so no memo still uses the font;
  // WM_SETFONT leaves its ownership here.
  ~HelpWindow() {
    if (memoFont_) DeleteObject(memoFont_);
  }

  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // Messages that arrive before WM_INITDIALOG find no pointer yet and get FALSE, the default
    // handling.
    auto* window = reinterpret_cast<HelpWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return window ? window->HandleMessage(dialog, message, wParam, lParam) : FALSE;
  }

 private:
  INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        SetUp(dialog);
        return FALSE;  // the focus is set
      case WM_SIZE:
        StackFromTop();
        return TRUE;
      case WM_PAINT:
        PaintPanelBevel();
        return TRUE;
      // Read-only edit controls ask for their colours with WM_CTLCOLORSTATIC, editable ones with
      // WM_CTLCOLOREDIT, so both are answered alike.
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC: {
        // The memos read as plain text on the window: button-face background, promotionMemo in red.
        auto dc = reinterpret_cast<HDC>(wParam);
        const bool red = reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_PROMOTION_MEMO);
        SetTextColor(dc, red ? kRed : GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // For the colour messages a dialog procedure returns the brush itself as its result. The
        // system owns this brush, so it is not deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      case kSplitterDragStarted:
        heightAtDragStart_ = Height(MemoAbove(static_cast<int>(wParam)));
        return TRUE;
      case kSplitterDragged: {
        HWND memo = MemoAbove(static_cast<int>(wParam));
        RECT place = PlaceOf(memo);
        // Worked out from the height at the start of the drag, not the present one, so successive
        // drag messages do not add up.
        const int height = DraggedMemoHeight(heightAtDragStart_, static_cast<int>(lParam));
        MoveWindow(memo, place.left, place.top, place.right - place.left, height, TRUE);
        StackFromTop();
        return TRUE;
      }
      case WM_COMMAND:
        // The OK button closes the window; Escape, with no cancel button here, does nothing.
        if (LOWORD(wParam) == IDC_HELP_OK) EndDialog(dialog, IDOK);
        return TRUE;
      case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      default:
        return FALSE;
    }
  }

  void SetUp(HWND dialog) {
    // Set before anything else: PlaceAsDesigned can send WM_SIZE while it runs, and StackFromTop
    // needs the dialog then.
    dialog_ = dialog;
    const DesignedLayout layout = ReadDesignedLayout(instance_, IDD_HELP_WINDOW);
    PlaceAsDesigned(dialog, layout);
    PlaceOnScreen(dialog, POINT{layout.window.left, layout.window.top});
    // A negative height asks for the character height in pixels; a positive one would mean the
    // cell height, with its internal leading.
    memoFont_ = CreateFontW(-kHelpMemoFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    for (int memo : {IDC_INSTRUCTIONS_MEMO, IDC_NOTES_MEMO, IDC_PROMOTION_MEMO, IDC_MAKER_MEMO}) {
      HWND control = GetDlgItem(dialog, memo);
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(memoFont_), FALSE);
      SendMessageW(control, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
    }
    // The move assignment swaps, so the temporary is destroyed with the member's former null list,
    // and the button's list stays alive here.
    okGlyph_ = ButtonGlyph(GetDlgItem(dialog, IDC_HELP_OK), instance_, IDB_GLYPH_OK);
    // Needed although WM_SIZE also stacks: PlaceAsDesigned resizes the dialog before its controls,
    // so that pass saw their old heights.
    StackFromTop();
    // The caret at the start of the first memo, nothing selected.
    HWND first = GetDlgItem(dialog, IDC_INSTRUCTIONS_MEMO);
    SetFocus(first);
    SendMessageW(first, EM_SETSEL, 0, 0);
  }

  void StackFromTop() {
    RECT client;
    GetClientRect(dialog_, &client);
    std::array<int, kStack.size()> heights;
    for (std::size_t i = 0; i < kStack.size(); ++i)
      heights[i] = Height(GetDlgItem(dialog_, kStack[i]));
    // The qualifier is needed, as the plain name would find this member function. A client
    // rectangle starts at 0, so its right edge is the width.
    const std::vector<StackPlace> places = cardwedge::StackFromTop(heights, client.right);
    for (std::size_t i = 0; i < kStack.size(); ++i) {
      MoveWindow(GetDlgItem(dialog_, kStack[i]), places[i].left, places[i].top, places[i].width,
                 places[i].height, FALSE);
    }
    // Everything below a moved splitter shifts: repaint the panel and its contents as a whole, so
    // no trace of the old places stays.
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  void PaintPanelBevel() {
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it, WM_PAINT would keep coming.
    HDC dc = BeginPaint(dialog_, &paint);
    RECT client;
    GetClientRect(dialog_, &client);
    DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
    EndPaint(dialog_, &paint);
  }

  // The id must be one of the splitters in kStack, where the entry just before a splitter is its
  // memo: IDC_NOTES_SPLITTER at index 3 gives IDC_NOTES_MEMO at index 2.
  HWND MemoAbove(int splitterId) const {
    const auto at = std::find(kStack.begin(), kStack.end(), splitterId);
    return GetDlgItem(dialog_, *(at - 1));
  }
  RECT PlaceOf(HWND control) const {
    RECT place;
    GetWindowRect(control, &place);
    // Turns both corners from screen into client coordinates, which MoveWindow expects for a child
    // window.
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&place), 2);
    return place;
  }
  int Height(HWND control) const {
    const RECT place = PlaceOf(control);
    return place.bottom - place.top;
  }

  HINSTANCE instance_;
  HWND dialog_ = nullptr;
  HFONT memoFont_ = nullptr;
  ButtonGlyph okGlyph_;
  int heightAtDragStart_ = 0;
};

}  // namespace

// Returns only after EndDialog has closed the window, so the local object outlives the pointer the
// dialog holds to it.
void ShowHelpWindowWin32(HINSTANCE instance, HWND owner) {
  HelpWindow window(instance);
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_HELP_WINDOW), owner, HelpWindow::Procedure,
                  reinterpret_cast<LPARAM>(&window));
}

}  // namespace cardwedge
