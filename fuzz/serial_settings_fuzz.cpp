// The serial settings text against a reference parser: the same settings or the same refusal; a
// refusal is SettingsTextError naming the text; accepted settings written back in their plain
// form ("9600,N,8,1") parse to the same settings.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "oracle.h"
#include "serial_settings.h"

namespace cardwedge::fuzz {
namespace {

using Parity = SerialSettings::Parity;
using StopBits = SerialSettings::StopBits;

// Splits at each comma and keeps empty fields. The loop runs one step past the last character so
// that the final field is closed too: "9600,,8," gives four fields, two of them empty, and an
// empty text gives one empty field. The views point into the text, which must outlive them.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

// A whole decimal number of ASCII digits from `low` to `high`.
std::optional<int> DecimalIn(std::string_view field, std::int64_t low, std::int64_t high) {
  // all_of holds for an empty range, so an empty field has to be refused separately.
  if (field.empty() ||
      !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  while (field.size() > 1 && field.front() == '0') field.remove_prefix(1);
  // With leading zeros gone, at most ten digits remain, and 9999999999 still fits in 64 bits, so
  // the range check below sees the true number. "0009600" arrives here as "9600", and "000" as
  // "0".
  if (field.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : field) value = value * 10 + (c - '0');
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

// The parity letters in the order of SerialSettings::Parity.
constexpr std::string_view kParityLetters = "NOEMS";

// One parity letter, either case.
std::optional<Parity> ParityOf(std::string_view field) {
  if (field.size() != 1) return std::nullopt;
  const char letter =
      field[0] >= 'a' && field[0] <= 'z' ? static_cast<char>(field[0] - 'a' + 'A') : field[0];
  // The position found becomes the enum value: 'e' is raised to 'E', found at index 2.
  const std::size_t index = kParityLetters.find(letter);
  if (index == std::string_view::npos) return std::nullopt;
  return static_cast<Parity>(index);
}

// Only these exact spellings pass: "01" or "1.0" is refused, although the numeric fields take
// leading zeros.
std::optional<StopBits> StopBitsOf(std::string_view field) {
  if (field == "1") return StopBits::kOne;
  if (field == "1.5") return StopBits::kOnePointFive;
  if (field == "2") return StopBits::kTwo;
  return std::nullopt;
}

// Speed, parity, data bits and stop bits, separated by single commas, nothing else anywhere.
std::optional<SerialSettings> ReferenceSettingsOf(std::string_view text) {
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() != 4) return std::nullopt;
  const std::optional<int> baud = DecimalIn(fields[0], 1, 2147483647);
  const std::optional<Parity> parity = ParityOf(fields[1]);
  const std::optional<int> dataBits = DecimalIn(fields[2], 4, 8);
  const std::optional<StopBits> stopBits = StopBitsOf(fields[3]);
  if (!baud || !parity || !dataBits || !stopBits) return std::nullopt;
  return SerialSettings{*baud, *parity, *dataBits, *stopBits};
}

// Indexes both tables by enum value, so their order must follow that of the enums.
std::string Written(const SerialSettings& settings) {
  static constexpr const char* kStopBits[] = {"1", "1.5", "2"};
  return std::to_string(settings.baud) + "," + kParityLetters[static_cast<int>(settings.parity)] +
         "," + std::to_string(settings.dataBits) + "," +
         kStopBits[static_cast<int>(settings.stopBits)];
}

std::optional<SerialSettings> Parsed(std::string_view text) {
  try {
    return ParseSerialSettings(text);
  } catch (const SettingsTextError& error) {
    const std::string named = "invalid settings \"" + std::string(text) + "\": ";
    // Only the beginning is compared; the reason after the colon is left open.
    if (!std::string_view(error.what()).starts_with(AsWhat(named))) {
      Fail("settings error \"" + std::string(error.what()) + "\" does not name the text");
    }
    return std::nullopt;
  }
}

void CheckSettingsText(std::string_view text) {
  const std::optional<SerialSettings> parsed = Parsed(text);
  const std::optional<SerialSettings> expected = ReferenceSettingsOf(text);
  if (parsed != expected) {
    Fail("settings " + Hex(text) + " " + (parsed ? "accepted as " + Written(*parsed) : "refused") +
         ", reference " + (expected ? Written(*expected) : "refused"));
  }
  if (!parsed) return;
  const std::string written = Written(*parsed);
  // A refusal of the written form comes back empty and so differs from the settings in hand,
  // failing here too. "09600,n,8,1", for one, is written back as "9600,N,8,1".
  if (Parsed(written) != parsed) Fail("written back as " + written + " it parses differently");
}

}  // namespace
}  // namespace cardwedge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cardwedge::fuzz::CheckSettingsText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
