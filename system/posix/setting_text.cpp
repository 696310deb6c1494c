/*
 * Passes setting values through the code page 936 converters, whatever the system's locale.
 */
#include "setting_text.h"

#include "code_page_936.h"

namespace cardwedge {

std::string SettingTextToUtf8(std::string_view fileText) {
  return CodePage936ToUtf8(fileText);
}

std::string Utf8ToSettingText(std::string_view text) {
  return Utf8ToCodePage936(text);
}

}  // namespace cardwedge
