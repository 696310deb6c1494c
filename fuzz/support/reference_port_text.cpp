/*
 * Converts the port text by checking first and computing last. Digits are validated, stripped of
 * leading zeros and compared with the limit as text; only then does ValueOf accumulate them, so
 * its 64-bit value cannot overflow. ReferencePortNumberOf narrows the result to a byte.
 */
#include "reference_port_text.h"

#include <algorithm>
#include <string>

namespace cardwedge::fuzz {
namespace {

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The digits without leading zeros, upper case; "" for zero.
std::string Significant(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  std::string text(digits);
  std::transform(text.begin(), text.end(), text.begin(), Upper);
  return text;
}

// Both without leading zeros, in the same base: shorter is smaller, equal length compares digit
// by digit ('0' < '9' < 'A' < 'F' in ASCII).
bool AtMost(const std::string& digits, const std::string& limit) {
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

// Needs upper case digits already held to their limit, as Significant and AtMost leave them; the
// empty text of a zero gives 0.
std::int64_t ValueOf(const std::string& digits, int base) {
  std::int64_t value = 0;
  for (char c : digits) value = value * base + (IsDecimalDigit(c) ? c - '0' : c - 'A' + 10);
  return value;
}

}  // namespace

std::optional<std::int32_t> ReferenceIntegerOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);

  // A matching prefix settles the base: "x" alone or "0x1G" is refused, never retried as decimal.
  // A plain "0" matches no prefix and is read as decimal.
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!text.starts_with(prefix)) continue;
    const std::string_view digits = text.substr(prefix.size());
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
      return std::nullopt;
    }
    const std::string significant = Significant(digits);
    if (!AtMost(significant, "FFFFFFFF")) return std::nullopt;
    // "$FFFFFFFF" is 4294967295 here and becomes -1, keeping the bit pattern.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ValueOf(significant, 16)));
  }

  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // Also refuses a second sign or a space after the sign, since neither is a digit.
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDecimalDigit)) return std::nullopt;
  const std::string significant = Significant(text);
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
  if (!AtMost(significant, negative ? "2147483648" : "2147483647")) return std::nullopt;
  const std::int64_t magnitude = ValueOf(significant, 10);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::uint8_t> ReferencePortNumberOf(std::string_view text) {
  const std::optional<std::int32_t> value = ReferenceIntegerOf(text);
  if (!value) return std::nullopt;
  // -1 becomes 4294967295 and gives port 255; 256 gives port 0.
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(*value) % 256);
}

}  // namespace cardwedge::fuzz
