#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cardwedge {

// A settings text such as "9600,N,8,1": speed, parity, data bits, stop bits.
struct SerialSettings {
  enum class Parity { kNone, kOdd, kEven, kMark, kSpace };
  enum class StopBits { kOne, kOnePointFive, kTwo };

  int baud = 9600;
  Parity parity = Parity::kNone;
  int dataBits = 8;
  StopBits stopBits = StopBits::kOne;

  friend bool operator==(const SerialSettings&, const SerialSettings&) = default;
};

class SettingsTextError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// How long one byte takes on the line: start bit, data bits, parity bit if any, stop bits.
constexpr std::chrono::nanoseconds ByteTime(const SerialSettings& settings) {
  // In half bits, for the one and a half stop bits.
  constexpr int kStopHalfBits[] = {2, 3, 4};
  const int halfBits = 2 * (1 + settings.dataBits) +
                       (settings.parity == SerialSettings::Parity::kNone ? 0 : 2) +
                       kStopHalfBits[static_cast<int>(settings.stopBits)];
  return std::chrono::nanoseconds(halfBits * 1'000'000'000LL / (2LL * settings.baud));
}

// Parses "baud,parity,data,stop": parity one of N, O, E, M, S (either case); data bits 4 to 8;
// stop bits 1, 1.5 or 2. Raises SettingsTextError naming the text and what is wrong with it.
SerialSettings ParseSerialSettings(std::string_view text);

}  // namespace cardwedge
