/*
 * Turns a byte stream into request frames, one byte per Feed call, passing through start, length,
 * body, check and terminator in that order. Feed returns nothing until the byte in the terminator
 * position, where Finish hands out the frame, valid or not, and resets the state for the next one.
 */
#include "request_frame_parser.h"

namespace cardwedge {

const CommandRule* FrameParser::Rule() const {
  return body_.size() >= 2 ? FindRule(body_[1]) : nullptr;
}

bool FrameParser::Marked(std::size_t bodyIndex) const {
  // body_ holds fixed byte and command before the parameters.
  const CommandRule* rule = Rule();
  if (bodyIndex < 2 || rule == nullptr) return false;
  // Bit 0 belongs to the first parameter, so body index 4 tests bit 2.
  return (rule->markedParameters >> (bodyIndex - 2)) & 1u;
}

std::optional<ReceivedFrame> FrameParser::Finish(bool valid) {
  ReceivedFrame frame = std::move(frame_);
  frame.valid = valid;
  if (body_.size() >= 2) {
    frame.command = body_[1];
    frame.parameters.assign(body_.begin() + 2, body_.end());
  }
  frame_ = {};
  body_.clear();
  stage_ = Stage::kStart;
  afterMarker_ = false;
  return frame;
}

std::optional<ReceivedFrame> FrameParser::Feed(std::uint8_t byte) {
  if (stage_ == Stage::kStart) {
    if (byte != kFrameStart) return std::nullopt;
    frame_ = {};
    frame_.raw.push_back(byte);
    check_ = byte;
    stage_ = Stage::kLength;
    return std::nullopt;
  }
  frame_.raw.push_back(byte);

  switch (stage_) {
    case Stage::kLength:
      length_ = byte;
      check_ ^= byte;
      stage_ = length_ == 0 ? Stage::kCheck : Stage::kBody;
      return std::nullopt;
    case Stage::kBody:
      // body_.size() is the index the next byte will take. A dropped marker stays in raw but
      // counts neither towards the length nor into the check; a second one right after it is data.
      if (!afterMarker_ && byte == kFrameMarker && Marked(body_.size())) {
        afterMarker_ = true;
        return std::nullopt;
      }
      afterMarker_ = false;
      body_.push_back(byte);
      check_ ^= byte;
      if (body_.size() == length_) stage_ = Stage::kCheck;
      return std::nullopt;
    case Stage::kCheck: {
      const bool marksCheck = Rule() != nullptr && Rule()->marksCheck;
      // The computed check decides: if it needs no marker, a marker byte here is the received
      // check itself.
      if (!afterMarker_ && byte == kFrameMarker && marksCheck && NeedsMarker(check_)) {
        afterMarker_ = true;
        return std::nullopt;
      }
      receivedCheck_ = byte;
      stage_ = Stage::kTerminator;
      return std::nullopt;
    }
    case Stage::kTerminator:
      return Finish(byte == kFrameTerminator && receivedCheck_ == check_);
    case Stage::kStart:
      break;
  }
  return std::nullopt;
}

}  // namespace cardwedge
