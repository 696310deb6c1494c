#include "request_frame.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace cardwedge {
namespace {

// Sector access marks the four serial bytes (parameters 2 to 5); card serial, block read and
// sector access mark their check byte; signal and cycle end never vary and mark nothing.
constexpr std::array<CommandRule, 5> kCommandRules{{
    {ReaderCommand::kCardSerial, 2, 0b000000, true, 9, 0x05, 2, 4},
    {ReaderCommand::kSectorAccess, 6, 0b111100, true, 6, 0x02, 2, 0},
    {ReaderCommand::kBlockRead, 2, 0b000000, true, 21, 0x12, 3, 16},
    {ReaderCommand::kSignal, 1, 0b000000, false, 0, 0x00, 0, 0},
    {ReaderCommand::kCycleEnd, 2, 0b000000, false, 6, 0x02, 2, 0},
}};

// Start, length, fixed byte and command; each parameter and the check byte with a marker before
// it at most; the terminator.
constexpr std::size_t kLongestParameterList = 6;
constexpr std::size_t kLongestFrame = 4 + 2 * kLongestParameterList + 2 + 1;
static_assert(std::ranges::all_of(kCommandRules, [](const CommandRule& rule) {
  return rule.parameterCount <= kLongestParameterList;
}));

}  // namespace

const CommandRule* FindRule(std::uint8_t commandByte) {
  for (const CommandRule& rule : kCommandRules) {
    if (static_cast<std::uint8_t>(rule.command) == commandByte) return &rule;
  }
  return nullptr;
}

const CommandRule& RuleFor(ReaderCommand command) {
  const CommandRule* rule = FindRule(static_cast<std::uint8_t>(command));
  if (rule == nullptr) throw std::invalid_argument("unknown reader command");
  return *rule;
}

std::vector<std::uint8_t> BuildRequestFrame(ReaderCommand command,
                                            std::span<const std::uint8_t> parameters) {
  const CommandRule& rule = RuleFor(command);
  if (parameters.size() != rule.parameterCount) {
    throw std::invalid_argument("wrong number of request parameters");
  }

  // Built in place and copied once: GCC 14 takes a push_back into a vector for a free of memory
  // that is not the heap's (-Wfree-nonheap-object), a false alarm that a fixed buffer avoids.
  std::array<std::uint8_t, kLongestFrame> frame{};
  std::size_t size = 0;
  std::uint8_t check = 0;
  const auto append = [&](std::uint8_t byte) { frame[size++] = byte; };
  const auto put = [&](std::uint8_t byte, bool marked) {
    if (marked && NeedsMarker(byte)) append(kFrameMarker);
    append(byte);
    check ^= byte;
  };

  put(kFrameStart, false);
  put(static_cast<std::uint8_t>(2 + parameters.size()), false);
  put(kFrameFixedByte, false);
  put(static_cast<std::uint8_t>(command), false);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    put(parameters[i], (rule.markedParameters >> i) & 1u);
  }
  if (rule.marksCheck && NeedsMarker(check)) append(kFrameMarker);
  append(check);
  append(kFrameTerminator);
  return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size)};
}

}  // namespace cardwedge
