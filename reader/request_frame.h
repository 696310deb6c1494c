#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cardwedge {

enum class ReaderCommand : std::uint8_t {
  kCardSerial = 0x70,
  kSectorAccess = 0x6A,
  kBlockRead = 0x66,
  kSignal = 0x6B,
  kCycleEnd = 0x68,
};

inline constexpr std::uint8_t kFrameStart = 0x3C;
inline constexpr std::uint8_t kFrameFixedByte = 0x01;
inline constexpr std::uint8_t kFrameMarker = 0x81;
inline constexpr std::uint8_t kFrameTerminator = 0x0D;

// How one command is framed and how its reply is judged. Reply bytes are taken by position:
// the reply must hold exactly replyCount bytes; bytes 0 to headerBytes-1 are read, byte 1 must
// equal acceptedTag, then takenBytes more are read and kept.
struct CommandRule {
  ReaderCommand command;
  std::size_t parameterCount;
  std::uint8_t markedParameters;  // bit i set: parameter i gets a marker when above 0x7F
  bool marksCheck;                // the check byte gets a marker when above 0x7F
  int replyCount;                 // 0: no reply is awaited
  std::uint8_t acceptedTag;
  int headerBytes;
  int takenBytes;
};

const CommandRule& RuleFor(ReaderCommand command);
// The rule of a command byte as received, or nullptr for a byte that is no known command.
const CommandRule* FindRule(std::uint8_t commandByte);

// True when the marker rule puts 0x81 before this value at a marked place.
constexpr bool NeedsMarker(std::uint8_t value) {
  return value > 0x7F;
}

// The request as written to the port: start, length, fixed byte, command, parameters (marked
// ones above 0x7F preceded by 0x81), optional marker, check, terminator. The length counts the
// fixed byte, command and parameters; the check XORs start through last parameter; markers are
// neither counted nor checked.
std::vector<std::uint8_t> BuildRequestFrame(ReaderCommand command,
                                            std::span<const std::uint8_t> parameters);

}  // namespace cardwedge
