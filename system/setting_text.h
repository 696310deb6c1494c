#pragma once

#include <string>
#include <string_view>

namespace cardwedge {

// The setting file's values are text in the code page of the system that wrote them, as Windows'
// profile functions keep it: the ANSI code page on Windows (936 on the operators' machines), and
// 936 on Linux, as the card texts are. The windows show and take Unicode, in UTF-8. Bytes that
// stand for no character become U+FFFD; characters the code page lacks become '?'.
std::string SettingTextToUtf8(std::string_view fileText);
std::string Utf8ToSettingText(std::string_view text);

}  // namespace cardwedge
