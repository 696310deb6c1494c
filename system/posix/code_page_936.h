#pragma once

#include <string>
#include <string_view>

namespace cardwedge {

// Card texts are single-byte text in code page 936 (Simplified Chinese, GBK), the ANSI code page
// of the Windows systems the readers were set up for. These give them to toolkits that want
// Unicode. Bytes that stand for no character become U+FFFD.
std::string CodePage936ToUtf8(std::string_view text);
// The other way, for text typed in a toolkit: characters that code page 936 lacks become '?', as
// Windows writes them.
std::string Utf8ToCodePage936(std::string_view text);

}  // namespace cardwedge
