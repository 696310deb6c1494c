#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "card.h"
#include "request_frame_parser.h"

namespace cardwedge::sim {

// Ways the reader can misbehave on purpose.
struct ReaderFaults {
  std::set<int> refusedSectorBlocks;        // sector access naming these blocks is refused
  std::set<int> unreadableBlocks;           // block reads of these blocks are refused
  std::optional<int> liftAfterFrames;       // the card is taken away after this many frames
  int unansweredCardSerialRequests = 0;     // the first n card serial requests get no reply at all
  int replySizeSkew = 0;                    // bytes added to (or cut from) every reply
  std::chrono::milliseconds replyDelay{0};  // every reply comes this late
  std::optional<int> vanishAfterFrames;     // the device disappears once it has had this many
                                            // frames, the last one unanswered; 0: at once
  int baud = 0;                             // replies arrive at this line speed, 10 bits a byte;
                                            // 0: all at once
  bool ignoresCycleEnd = false;             // the card is never halted and answers at every
                                            // cycle, as long as it lies on the reader
};

// The reader's behaviour, free of any I/O: frames in, reply bytes out. After a cycle end that
// follows a delivery (exactly one signal since the previous cycle end) the card is halted and
// stays silent until it is lifted and laid again, as a real card does.
class ReaderModel {
 public:
  void Lay(const Card& card);
  void Lift();
  void SetFaults(ReaderFaults faults) { faults_ = std::move(faults); }
  const ReaderFaults& Faults() const { return faults_; }

  // The reply to one frame; empty when the reader sends none.
  std::vector<std::uint8_t> Respond(const ReceivedFrame& frame);

  int FrameCount() const { return frameCount_; }
  int SignalCount() const { return signalCount_; }
  bool ShouldVanish() const {
    return faults_.vanishAfterFrames && frameCount_ >= *faults_.vanishAfterFrames;
  }

 private:
  bool CardAnswers() const;
  std::vector<std::uint8_t> Reply(std::vector<std::uint8_t> tagAndPayload) const;
  std::vector<std::uint8_t> ReplyWithBlock(const Block& block) const;
  std::vector<std::uint8_t> Refusal() const;
  std::vector<std::uint8_t> Skewed(std::vector<std::uint8_t> reply) const;

  std::optional<Card> card_;
  bool halted_ = false;
  bool sectorOpen_ = false;  // a sector access was granted since the last card serial request
  int openSector_ = -1;
  ReaderFaults faults_;
  int frameCount_ = 0;
  int signalCount_ = 0;
  int signalsSinceCycleEnd_ = 0;
  int cardSerialRequests_ = 0;
};

std::string HexBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace cardwedge::sim
