/*
 * Runs the requests to the card reader over a serial control. Each operation opens the port,
 * writes a frame and closes the port again; all but the signal wait for a reply in between and
 * judge it. ReadBlock, SignalReader and SendCycleEnd only reopen the port, so AccessSector,
 * ProbeCardSerial or a direct ConfigurePort must have set it up before. A refused reply comes back
 * as a failure text, an empty string or false.
 */
#include "reader_operations.h"

#include <optional>
#include <vector>

#include "request_frame.h"

namespace cardwedge {
namespace {

// kByteTime in the header is worked out from the same settings, and kQuietGap from it, so a change
// here must be made there too.
constexpr char kSettingsText[] = "9600,N,8,1";
constexpr int kInBufferSize = 1024;
constexpr int kOutBufferSize = 512;

void WriteRequest(SerialControl& serial, ReaderCommand command,
                  std::initializer_list<std::uint8_t> parameters) {
  const std::vector<std::uint8_t> frame =
      BuildRequestFrame(command, std::span(parameters.begin(), parameters.size()));
  serial.Output(frame);
}

// The fixed wait, or its early end (see ReplyWait). A reply that is short, late or grows past
// its size waits the whole fixed time and so is judged at the same moment as with fixed waits.
void AwaitReply(ReaderLink link, int replyCount) {
  if (link.replyWait == ReplyWait::kFixed) {
    link.clock.Sleep(kReplyWait);
    return;
  }
  // The end is fixed before the first wait, so time already spent waiting counts towards the 50
  // ms.
  const Clock::TimePoint judged = link.clock.Now() + kReplyWait;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(judged - link.clock.Now());
  };
  // For a nine-byte reply the second wait asks for a tenth byte: nine still there after the quiet
  // gap ends the wait early, ten means sleeping to the end. The test of left() keeps the gap from
  // running past the judging time.
  if (link.serial.WaitForInput(replyCount, left()) == replyCount && left() > kQuietGap &&
      link.serial.WaitForInput(replyCount + 1, kQuietGap) == replyCount) {
    return;
  }
  link.clock.SleepUntil(judged);
}

// Waits for the reply, then judges it by its exact size and its byte 1. Returns the taken bytes
// when the reply is accepted. Nothing more is read than the judging needs.
std::optional<std::vector<std::uint8_t>> JudgeReply(ReaderLink link, ReaderCommand command) {
  const CommandRule& rule = RuleFor(command);
  AwaitReply(link, rule.replyCount);
  if (link.serial.InBufferCount() != rule.replyCount) return std::nullopt;

  std::uint8_t tested = 0;
  for (int position = 0; position < rule.headerBytes; ++position) {
    const std::uint8_t byte = link.serial.Input();
    if (position == 1) tested = byte;
  }
  if (tested != rule.acceptedTag) return std::nullopt;

  // Of the nine bytes of a card serial reply, two are header and four are taken; the last three
  // stay unread. A command that takes none gives an empty vector, so acceptance shows in
  // has_value(), not in the size.
  std::vector<std::uint8_t> taken(static_cast<std::size_t>(rule.takenBytes));
  for (std::uint8_t& byte : taken) byte = link.serial.Input();
  return taken;
}

// One complete exchange on an already open port: request, judged reply, close.
std::optional<std::vector<std::uint8_t>> Exchange(ReaderLink link, ReaderCommand command,
                                                  std::initializer_list<std::uint8_t> parameters) {
  WriteRequest(link.serial, command, parameters);
  std::optional<std::vector<std::uint8_t>> reply = JudgeReply(link, command);
  link.serial.SetPortOpen(false);
  return reply;
}

std::optional<CardSerial> RequestCardSerial(ReaderLink link, std::uint8_t port,
                                            int receiveThreshold, std::uint8_t requestParameter) {
  // Exchange closes the port, so each try configures and opens it afresh.
  ConfigurePort(link.serial, port, receiveThreshold);
  std::optional<std::vector<std::uint8_t>> reply =
      Exchange(link, ReaderCommand::kCardSerial, {requestParameter, 0x00});
  if (!reply) return std::nullopt;
  return CardSerial{(*reply)[0], (*reply)[1], (*reply)[2], (*reply)[3]};
}

}  // namespace

std::string SerialText(const CardSerial& serial) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : serial) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  }
  return text;
}

void ConfigurePort(SerialControl& serial, std::uint8_t port, int receiveThreshold) {
  serial.SetCommPort(port);
  serial.SetSettings(kSettingsText);
  serial.SetInputLen(1);
  serial.SetInputMode(InputMode::kBinary);
  serial.SetInBufferSize(kInBufferSize);
  serial.SetOutBufferSize(kOutBufferSize);
  serial.SetRThreshold(receiveThreshold);
  serial.SetInBufferCount(0);
  serial.SetOutBufferCount(0);
  // Opening comes last, so the port starts with all the settings above in place.
  serial.SetPortOpen(true);
}

std::string AccessSector(ReaderLink link, std::uint8_t port, std::uint8_t block,
                         std::uint8_t requestParameter) {
  std::optional<CardSerial> serial;
  // Without any reply the four tries wait 4 x 50 ms = 200 ms.
  for (int attempt = 0; attempt < kCardSerialTries && !serial; ++attempt) {
    serial = RequestCardSerial(link, port, kSwipeReceiveThreshold, requestParameter);
  }
  if (!serial) return kNoCardSerial;

  const auto& [s0, s1, s2, s3] = *serial;
  for (int attempt = 0; attempt < kSectorAccessTries; ++attempt) {
    // The exchange before this closed the port; it is reopened here without being configured
    // again. Four tries without a reply wait 4 x (5 + 50) = 220 ms.
    link.serial.SetPortOpen(true);
    link.clock.Sleep(kAccessSettle);
    if (Exchange(link, ReaderCommand::kSectorAccess, {0x00, block, s0, s1, s2, s3})) {
      return SerialText(*serial);
    }
  }
  return kSectorRefused;
}

std::string ProbeCardSerial(ReaderLink link, std::uint8_t port, std::uint8_t requestParameter) {
  std::optional<CardSerial> serial =
      RequestCardSerial(link, port, kProbeReceiveThreshold, requestParameter);
  return serial ? SerialText(*serial) : std::string();
}

std::string ReadBlock(ReaderLink link, std::uint8_t block) {
  link.serial.SetPortOpen(true);
  std::optional<std::vector<std::uint8_t>> data =
      Exchange(link, ReaderCommand::kBlockRead, {block, 0x00});
  if (!data) return kBlockUnreadable;

  std::string text;
  for (std::uint8_t byte : *data) {
    // A block that starts with a zero byte gives an empty text, unlike a refused one; a block
    // without a zero gives all 16 characters.
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

void SignalReader(ReaderLink link) {
  link.serial.SetPortOpen(true);
  // With its one parameter 0x55 the frame is 3C 03 01 6B 55 00 0D: the length 03 counts 01, 6B and
  // 55, and the XOR of the bytes before the check comes out as 00.
  WriteRequest(link.serial, ReaderCommand::kSignal, {0x55});
  link.serial.SetPortOpen(false);
}

bool SendCycleEnd(ReaderLink link) {
  link.serial.SetPortOpen(true);
  return Exchange(link, ReaderCommand::kCycleEnd, {0x00, 0x00}).has_value();
}

}  // namespace cardwedge
