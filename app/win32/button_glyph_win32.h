#pragma once

// <windows.h> comes first, <commctrl.h> builds on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <utility>

namespace cardwedge {

// A glyph beside a push button's caption, from a 16-colour bitmap resource holding two squares
// side by side: the first drawn while the button is enabled, the second while it is disabled.
// The olive background is transparent. The image list must live as long as the button.
class ButtonGlyph {
 public:
  ButtonGlyph() = default;
  ButtonGlyph(HWND button, HINSTANCE instance, int bitmapId);
  ~ButtonGlyph();
  ButtonGlyph(ButtonGlyph&& other) noexcept : images_(other.images_) { other.images_ = nullptr; }
  ButtonGlyph& operator=(ButtonGlyph&& other) noexcept {
    std::swap(images_, other.images_);
    return *this;
  }
  ButtonGlyph(const ButtonGlyph&) = delete;
  ButtonGlyph& operator=(const ButtonGlyph&) = delete;

 private:
  HIMAGELIST images_ = nullptr;
};

// Shows `hint` when the pointer rests on `control`.
void AddHint(HWND tooltips, HWND control, const wchar_t* hint);
HWND CreateHintWindow(HWND owner, HINSTANCE instance);

}  // namespace cardwedge
