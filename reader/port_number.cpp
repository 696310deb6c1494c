/*
 * Turns a port text into a port number. TryConvert chooses base and limit from the text's prefix
 * or sign and leaves the digits to ParseDigits; a nullopt from either becomes an
 * IntegerConversionError in ConvertToInteger, and PortNumberFromText narrows the result to a byte.
 */
#include "port_number.h"

#include <optional>

namespace cardwedge {
namespace {

std::optional<int> DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (value < 0 || value >= base) return std::nullopt;
  return value;
}

// Accumulates digits up to `limit`; nullopt when there are none, a non-digit follows, or the
// value exceeds the limit.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    std::optional<int> digit = DigitValue(c, base);
    if (!digit) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(*digit);
    // Checked after every digit, so value never exceeds 32 bits before the next multiplication and
    // cannot overflow its 64.
    if (value > limit) return std::nullopt;
  }
  return value;
}

// Skips leading spaces only; a trailing one fails as a non-digit. A sign and a hexadecimal prefix
// do not combine: "-$1" and "$-1" both give nullopt.
std::optional<std::int32_t> TryConvert(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);

  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      std::optional<std::uint64_t> value = ParseDigits(text.substr(prefix.size()), 16, 0xFFFFFFFFu);
      if (!value) return std::nullopt;
      // Hexadecimal texts fill all 32 bits and wrap into the negative range: "$FFFFFFFF" gives -1.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }
  }

  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The negative side reaches one further, so "-2147483648" converts while "2147483648" does not;
  // the negation below is done in 64 bits to hold that magnitude.
  const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  std::optional<std::uint64_t> magnitude = ParseDigits(text, 10, limit);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string NotAnIntegerMessage(std::string_view text) {
  std::string message = "'";
  message += text;
  message += "' is not a valid integer value";
  return message;
}

}  // namespace

IntegerConversionError::IntegerConversionError(std::string_view text)
    : std::runtime_error(NotAnIntegerMessage(text)) {}

std::int32_t ConvertToInteger(std::string_view text) {
  std::optional<std::int32_t> value = TryConvert(text);
  if (!value) throw IntegerConversionError(text);
  return *value;
}

std::uint8_t PortNumberFromText(std::string_view portText) {
  // Keeps the lowest byte instead of refusing larger values: "259" gives 3, "256" gives 0 and "-1"
  // gives 255.
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ConvertToInteger(portText)) & 0xFFu);
}

}  // namespace cardwedge
