/*
 * Simulates a card reader as a state machine: Respond takes one parsed frame, updates the card,
 * sector and counter state, and gives the reply bytes with the configured faults applied. Block
 * reads and the halt at a cycle end depend on what earlier frames left behind, so the order of
 * frames matters. Grants and refusals alike are framed by Reply, and the size skew is applied
 * last.
 */
#include "reader_model.h"

#include <cstdio>

namespace cardwedge::sim {
namespace {

constexpr std::uint8_t kStatusOk = 0x00;
constexpr std::uint8_t kStatusFailed = 0xFF;
constexpr std::uint8_t kRefusalTag = 0x01;

}  // namespace

// Ends a halt and closes the open sector, but the frame, signal and request counters run on, so
// faults that count frames do not start over with a new card.
void ReaderModel::Lay(const Card& card) {
  card_ = card;
  halted_ = false;
  sectorOpen_ = false;
}

void ReaderModel::Lift() {
  card_.reset();
  halted_ = false;
  sectorOpen_ = false;
}

bool ReaderModel::CardAnswers() const {
  return card_.has_value() && !halted_;
}

// A reply made longer by filler bytes before its terminator, or shorter by its last bytes.
std::vector<std::uint8_t> ReaderModel::Skewed(std::vector<std::uint8_t> reply) const {
  // A skew of 2 puts two zero bytes between check and terminator; -1 cuts the terminator off. The
  // check is not recomputed. The insertion needs a non-empty reply, which Reply guarantees.
  for (int extra = 0; extra < faults_.replySizeSkew; ++extra) reply.insert(reply.end() - 1, 0x00);
  for (int missing = 0; missing < -faults_.replySizeSkew && !reply.empty(); ++missing) {
    reply.pop_back();
  }
  return reply;
}

// Every reply: start byte, tag, payload, check (XOR of all before it), terminator.
std::vector<std::uint8_t> ReaderModel::Reply(std::vector<std::uint8_t> tagAndPayload) const {
  std::vector<std::uint8_t> reply{kFrameStart};
  reply.insert(reply.end(), tagAndPayload.begin(), tagAndPayload.end());
  std::uint8_t check = 0;
  for (std::uint8_t byte : reply) check ^= byte;
  reply.push_back(check);
  reply.push_back(kFrameTerminator);
  return Skewed(std::move(reply));
}

std::vector<std::uint8_t> ReaderModel::ReplyWithBlock(const Block& block) const {
  std::vector<std::uint8_t> tagAndPayload{RuleFor(ReaderCommand::kBlockRead).acceptedTag,
                                          kStatusOk};
  tagAndPayload.insert(tagAndPayload.end(), block.begin(), block.end());
  return Reply(std::move(tagAndPayload));
}

std::vector<std::uint8_t> ReaderModel::Refusal() const {
  return Reply({kRefusalTag, kStatusFailed});
}

std::vector<std::uint8_t> ReaderModel::Respond(const ReceivedFrame& frame) {
  // Tested before this frame is counted: with a value of 3, three frames still find the card and
  // the fourth does not.
  if (faults_.liftAfterFrames && frameCount_ >= *faults_.liftAfterFrames && card_) Lift();
  ++frameCount_;
  // A malformed frame gets no reply, yet it has already been counted above.
  if (!frame.valid) return {};

  if (frame.Is(ReaderCommand::kCardSerial)) {
    sectorOpen_ = false;
    if (++cardSerialRequests_ <= faults_.unansweredCardSerialRequests) return {};
    if (!CardAnswers()) return Refusal();
    const CardSerial& s = card_->serial;
    return Reply(
        {RuleFor(ReaderCommand::kCardSerial).acceptedTag, s[0], s[1], s[2], s[3], kStatusOk});
  }
  if (frame.Is(ReaderCommand::kSectorAccess) && frame.parameters.size() == 6) {
    const int block = frame.parameters[1];
    // The serial sent from parameter 2 on must be that of the card now lying here, so a serial
    // read from an earlier card is refused.
    const bool sameCard = CardAnswers() && std::equal(card_->serial.begin(), card_->serial.end(),
                                                      frame.parameters.begin() + 2);
    if (!sameCard || faults_.refusedSectorBlocks.contains(block)) return Refusal();
    sectorOpen_ = true;
    // Blocks 8 to 11 all give sector 2, so one access opens four blocks for reading.
    openSector_ = block / 4;
    return Reply({RuleFor(ReaderCommand::kSectorAccess).acceptedTag, kStatusOk, 0x00});
  }
  if (frame.Is(ReaderCommand::kBlockRead) && frame.parameters.size() == 2) {
    const int block = frame.parameters[0];
    // Only blocks of the sector last opened can be read, as on a real card.
    if (!CardAnswers() || !sectorOpen_ || block / 4 != openSector_ || block >= kBlocksPerCard ||
        faults_.unreadableBlocks.contains(block)) {
      return Refusal();
    }
    return ReplyWithBlock(card_->blocks[static_cast<std::size_t>(block)]);
  }
  if (frame.Is(ReaderCommand::kSignal)) {
    ++signalCount_;
    ++signalsSinceCycleEnd_;
    return {};
  }
  if (frame.Is(ReaderCommand::kCycleEnd)) {
    // Two or three signals, as after a failed cycle, leave the card answering.
    if (signalsSinceCycleEnd_ == 1 && card_ && !faults_.ignoresCycleEnd) halted_ = true;
    signalsSinceCycleEnd_ = 0;
    sectorOpen_ = false;
    return Reply({RuleFor(ReaderCommand::kCycleEnd).acceptedTag, kStatusOk, 0x00});
  }
  // Reached by unknown commands and by sector accesses or block reads with the wrong number of
  // parameters.
  return Refusal();
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Room for two digits, a space and the terminating null.
  char digits[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace cardwedge::sim
