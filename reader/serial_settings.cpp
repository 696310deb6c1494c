/*
 * Turns a comma-separated settings text into a SerialSettings value or throws. The field count is
 * checked first, then the fields from left to right, so the message names the first one that is
 * wrong. Nothing is trimmed: a space inside a field makes it invalid.
 */
#include "serial_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <vector>

namespace cardwedge {
namespace {

// The parity letters of a settings text, in either case.
struct ParityLetter {
  char letter;
  SerialSettings::Parity parity;
};
constexpr ParityLetter kParityLetters[] = {
    {'N', SerialSettings::Parity::kNone},  {'O', SerialSettings::Parity::kOdd},
    {'E', SerialSettings::Parity::kEven},  {'M', SerialSettings::Parity::kMark},
    {'S', SerialSettings::Parity::kSpace},
};

// Keeps empty fields: "9600,,8,1" gives four, the second one empty, and an empty text gives one.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

// from_chars stops at the first character that does not fit, so ptr must reach the end: "96x"
// returns false, though value is already 96. A number too large for int also fails.
bool ParseWholeNumber(std::string_view field, int& value) {
  const char* end = field.data() + field.size();
  auto [ptr, error] = std::from_chars(field.data(), end, value);
  return error == std::errc() && ptr == end && !field.empty();
}

}  // namespace

SerialSettings ParseSerialSettings(std::string_view text) {
  // Only builds the exception; the caller throws it.
  const auto fail = [text](std::string_view why) -> SettingsTextError {
    return SettingsTextError("invalid settings \"" + std::string(text) + "\": " + std::string(why));
  };

  const std::vector<std::string_view> fields = SplitFields(text);
  if (fields.size() != 4) throw fail("expected speed,parity,data bits,stop bits");

  SerialSettings settings;
  if (!ParseWholeNumber(fields[0], settings.baud) || settings.baud <= 0) {
    throw fail("speed is not a positive number");
  }

  const auto parity = std::find_if(
      std::begin(kParityLetters), std::end(kParityLetters), [&](const ParityLetter& entry) {
        // The size test must come first, as an empty field has no character to read. The cast
        // keeps negative char values away from toupper, which is undefined for them.
        return fields[1].size() == 1 &&
               std::toupper(static_cast<unsigned char>(fields[1][0])) == entry.letter;
      });
  if (parity == std::end(kParityLetters)) throw fail("parity is not one of N, O, E, M, S");
  settings.parity = parity->parity;

  if (!ParseWholeNumber(fields[2], settings.dataBits) || settings.dataBits < 4 ||
      settings.dataBits > 8) {
    throw fail("data bits are not 4 to 8");
  }

  if (fields[3] == "1") {
    settings.stopBits = SerialSettings::StopBits::kOne;
  } else if (fields[3] == "1.5") {
    settings.stopBits = SerialSettings::StopBits::kOnePointFive;
  } else if (fields[3] == "2") {
    settings.stopBits = SerialSettings::StopBits::kTwo;
  } else {
    throw fail("stop bits are not 1, 1.5 or 2");
  }
  return settings;
}

}  // namespace cardwedge
