#pragma once

#include <string>
#include <string_view>

namespace cardwedge {

// The program's texts are UTF-8; the wide-character Windows APIs take UTF-16.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace cardwedge
