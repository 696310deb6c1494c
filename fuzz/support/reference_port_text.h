#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cardwedge::fuzz {

// The port box's conversion written out plainly, as the oracle's reference: leading spaces
// skipped; then hexadecimal digits after "$", "x", "X", "0x" or "0X", at most FFFFFFFF and taken
// as a 32-bit pattern; or an optional sign and decimal digits within the signed 32-bit range.
// Nothing may follow. Values are compared as digit strings, never accumulated past their range.
std::optional<std::int32_t> ReferenceIntegerOf(std::string_view text);

// The port number the reader link gets: the low eight bits of the value.
std::optional<std::uint8_t> ReferencePortNumberOf(std::string_view text);

}  // namespace cardwedge::fuzz
