#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "request_frame.h"

namespace cardwedge {

// One request frame as the reader received it.
struct ReceivedFrame {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> parameters;  // markers removed
  std::vector<std::uint8_t> raw;         // as it came over the line
  bool valid = false;                    // check byte and terminator were right

  bool Is(ReaderCommand c) const { return command == static_cast<std::uint8_t>(c); }
};

// The inverse of BuildRequestFrame, as the reader applies it: splits the byte stream into request
// frames, undoing the marker rule. A frame with a wrong check byte or terminator is reported as
// invalid; bytes before a start byte are skipped. The simulated reader reads with it, so that what
// the program writes and what the reader understands are one grammar, tested as a pair.
class FrameParser {
 public:
  std::optional<ReceivedFrame> Feed(std::uint8_t byte);

 private:
  enum class Stage { kStart, kLength, kBody, kCheck, kTerminator };
  const CommandRule* Rule() const;
  bool Marked(std::size_t bodyIndex) const;
  std::optional<ReceivedFrame> Finish(bool valid);

  Stage stage_ = Stage::kStart;
  ReceivedFrame frame_;
  std::size_t length_ = 0;
  std::vector<std::uint8_t> body_;  // fixed byte, command, parameters
  bool afterMarker_ = false;
  std::uint8_t check_ = 0;
  std::uint8_t receivedCheck_ = 0;
};

}  // namespace cardwedge
