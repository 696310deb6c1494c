/*
 * Converts between the system's ANSI code page and UTF-8 by way of UTF-16, since the Windows calls
 * convert only to or from wide text.
 */
#include "setting_text.h"

#include <windows.h>

#include "wide_text.h"

namespace cardwedge {

std::string SettingTextToUtf8(std::string_view fileText) {
  if (fileText.empty()) return {};
  const int length = static_cast<int>(fileText.size());
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  // As many units as bytes is room enough: the 4 bytes D6 D0 20 31 become 3 units in code page
  // 936, and the resize drops the rest.
  const int wideLength =
      MultiByteToWideChar(CP_ACP, 0, fileText.data(), length, wide.data(), length);
  wide.resize(static_cast<std::size_t>(wideLength > 0 ? wideLength : 0));
  return Narrow(wide);
}

std::string Utf8ToSettingText(std::string_view text) {
  const std::wstring wide = Widen(text);
  if (wide.empty()) return {};
  const int wideLength = static_cast<int>(wide.size());
  // With no buffer this call only measures; the second one fills exactly that many bytes.
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, "?", nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, bytes.data(), length, "?", nullptr);
  return bytes;
}

}  // namespace cardwedge
