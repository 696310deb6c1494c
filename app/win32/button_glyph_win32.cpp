#include "button_glyph_win32.h"

#include <iterator>

namespace cardwedge {
namespace {

constexpr COLORREF kTransparent = RGB(128, 128, 0);  // olive

// A button's image list holds one image per drawing state, in the order of PUSHBUTTONSTATES:
// normal, hot, pressed, disabled, defaulted, stylus hot. Which square of the glyph each takes:
constexpr int kSquareForState[] = {0, 0, 0, 1, 0, 0};

}  // namespace

ButtonGlyph::ButtonGlyph(HWND button, HINSTANCE instance, int bitmapId) {
  auto glyphs = static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!glyphs) return;
  BITMAP info;
  GetObjectW(glyphs, sizeof info, &info);
  const int side = info.bmHeight;
  constexpr int kStates = static_cast<int>(std::size(kSquareForState));

  // One strip with a square per state, added at once with olive as the mask colour.
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HBITMAP strip = CreateCompatibleBitmap(screen, side * kStates, side);
  HGDIOBJ oldFrom = SelectObject(from, glyphs);
  HGDIOBJ oldTo = SelectObject(to, strip);
  for (int state = 0; state < kStates; ++state)
    BitBlt(to, state * side, 0, side, side, from, kSquareForState[state] * side, 0, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);

  images_ = ImageList_Create(side, side, ILC_COLOR24 | ILC_MASK, kStates, 0);
  ImageList_AddMasked(images_, strip, kTransparent);
  DeleteObject(strip);
  DeleteObject(glyphs);

  BUTTON_IMAGELIST list = {};
  list.himl = images_;
  list.margin = RECT{4, 0, 0, 0};
  list.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
  SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
}

ButtonGlyph::~ButtonGlyph() {
  if (images_) ImageList_Destroy(images_);
}

HWND CreateHintWindow(HWND owner, HINSTANCE instance) {
  return CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                         WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
}

void AddHint(HWND tooltips, HWND control, const wchar_t* hint) {
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(hint);
  SendMessageW(tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace cardwedge
