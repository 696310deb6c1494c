/*
 * Recovers pixel positions from an extended dialog template and applies them to a live dialog,
 * since the dialog manager would take the same numbers as dialog units. ReadDesignedLayout walks
 * the resource front to back with a TemplateReader, whose single running offset means that even
 * unused fields must be consumed, or the later ones are misread. PlaceAsDesigned then sizes the
 * window from that layout and moves the controls by id. A missing, unextended or truncated
 * template ends in a std::runtime_error.
 */
#include "dialog_layout_win32.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace cardwedge {
namespace {

// Reads the fields of an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX
// items) in order: words, double words, strings and the "string or ordinal" fields.
class TemplateReader {
 public:
  TemplateReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint16_t Word() { return Take<std::uint16_t>(); }
  std::uint32_t DoubleWord() { return Take<std::uint32_t>(); }
  std::int16_t Short() { return Take<std::int16_t>(); }
  void SkipString() {
    while (Word() != 0) {
    }
  }
  // The first word decides: 0 is an empty field, already consumed; 0xFFFF announces one more word,
  // the ordinal; anything else is the first character of a string whose rest is still to be
  // skipped.
  void SkipStringOrOrdinal() {
    const std::uint16_t first = Word();
    if (first == 0xFFFF) {
      Word();
    } else if (first != 0) {
      SkipString();
    }
  }
  void Skip(std::size_t bytes) { Need(bytes), offset_ += bytes; }
  // Rounds up to a multiple of four: 53 becomes 56, and 56 stays. The result may lie past the end,
  // which the next Need() catches.
  void AlignToDoubleWord() { offset_ = (offset_ + 3) & ~std::size_t{3}; }

 private:
  template <typename T>
  T Take() {
    Need(sizeof(T));
    T value;
    // memcpy does not require the field to be aligned for T.
    std::memcpy(&value, data_ + offset_, sizeof(T));
    offset_ += sizeof(T);
    return value;
  }
  void Need(std::size_t bytes) const {
    if (offset_ + bytes > size_) throw std::runtime_error("dialog template is cut short");
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

RECT Rect(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

}  // namespace

DesignedLayout ReadDesignedLayout(HINSTANCE instance, int templateId) {
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));
  HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw std::runtime_error("dialog template missing");
  TemplateReader reader(static_cast<const std::uint8_t*>(data), SizeofResource(instance, found));

  if (reader.Word() != 1 || reader.Word() != 0xFFFF)
    throw std::runtime_error("not an extended dialog template");
  reader.DoubleWord();  // help id
  reader.DoubleWord();  // extended style
  const std::uint32_t style = reader.DoubleWord();
  const int count = reader.Word();
  DesignedLayout layout;
  const int x = reader.Short();
  const int y = reader.Short();
  const int width = reader.Short();
  const int height = reader.Short();
  layout.window = Rect(x, y, width, height);
  reader.SkipStringOrOrdinal();  // menu
  reader.SkipStringOrOrdinal();  // window class
  reader.SkipString();           // caption
  // The font fields are present only when the style sets a font; reading them regardless would
  // swallow the start of the first control.
  if (style & (DS_SETFONT | DS_SHELLFONT)) {
    reader.Word();   // point size
    reader.Word();   // weight
    reader.Skip(2);  // italic, character set
    reader.SkipString();
  }
  for (int item = 0; item < count; ++item) {
    reader.AlignToDoubleWord();
    reader.DoubleWord();  // help id
    reader.DoubleWord();  // extended style
    reader.DoubleWord();  // style
    const int left = reader.Short();
    const int top = reader.Short();
    const int controlWidth = reader.Short();
    const int controlHeight = reader.Short();
    const int id = static_cast<int>(reader.DoubleWord());
    reader.SkipStringOrOrdinal();  // class
    reader.SkipStringOrOrdinal();  // text
    // The count word is read before Skip() moves on, so a count of 6 passes 8 bytes in all.
    reader.Skip(reader.Word());    // creation data
    layout.controls.push_back({id, Rect(left, top, controlWidth, controlHeight)});
  }
  return layout;
}

void PlaceAsDesigned(HWND dialog, const DesignedLayout& layout) {
  RECT outer = {0, 0, layout.window.right - layout.window.left,
                layout.window.bottom - layout.window.top};
  // Grows the client size to the outer size for the dialog's own styles, without a menu. Left and
  // top can turn negative, so only the differences count: 400 by 300 grown to {-3, -26, 403, 303}
  // makes 406 by 329.
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, layout.window.left, layout.window.top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  for (const DesignedLayout::Control& control : layout.controls) {
    // An id with no control in the dialog is passed over.
    if (HWND child = GetDlgItem(dialog, control.id)) {
      MoveWindow(child, control.place.left, control.place.top,
                 control.place.right - control.place.left, control.place.bottom - control.place.top,
                 FALSE);
    }
  }
}

}  // namespace cardwedge
