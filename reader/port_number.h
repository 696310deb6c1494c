#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cardwedge {

// Raised when a text is no integer under the conversion below.
class IntegerConversionError : public std::runtime_error {
 public:
  explicit IntegerConversionError(std::string_view text);
};

// The standard string-to-integer conversion used for the port box: leading blanks skipped, then
// either an optional sign and decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or
// "0X"; nothing may follow. Decimal values must fit a signed 32-bit integer; hexadecimal values
// up to FFFFFFFF are taken as their 32-bit pattern (so $FFFFFFFF is -1).
std::int32_t ConvertToInteger(std::string_view text);

// The port number a port text names: the low eight bits of its value ("260" is COM4).
std::uint8_t PortNumberFromText(std::string_view portText);

}  // namespace cardwedge
