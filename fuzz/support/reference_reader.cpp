/*
 * Replays reader operations over a recorded trace. Each operation names the command and parameters
 * it would write, Send matches them with the next exchange and returns the recorded reply, and
 * Judge accepts or rejects that reply while adding up waits and bytes read. The position in the
 * trace only moves forward, so operations must run in the order they were recorded. A mismatch
 * ends the process through Fail, so the operations need no path for it.
 */
#include "reference_reader.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "oracle.h"

namespace cardwedge::fuzz {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kCardSerial = 0x70;
constexpr std::uint8_t kSectorAccess = 0x6A;
constexpr std::uint8_t kBlockRead = 0x66;
constexpr std::uint8_t kSignal = 0x6B;
constexpr std::uint8_t kCycleEnd = 0x68;

// markedParameters holds zero-based parameter indexes whose values above 0x7F are preceded by
// 0x81; markedCheck applies the same rule to the check byte.
struct Framing {
  std::uint8_t command;
  std::size_t parameterCount;
  std::vector<std::size_t> markedParameters;
  bool markedCheck;
};

const Framing* FramingOf(std::uint8_t command) {
  static const Framing kFramings[] = {
      {kCardSerial, 2, {}, true}, {kSectorAccess, 6, {2, 3, 4, 5}, true},
      {kBlockRead, 2, {}, true},  {kSignal, 1, {}, false},
      {kCycleEnd, 2, {}, false},
  };
  for (const Framing& framing : kFramings) {
    if (framing.command == command) return &framing;
  }
  return nullptr;
}

std::string HexOf(const Bytes& bytes) {
  return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string SerialTextOf(const Bytes& serial) {
  std::string text;
  for (std::uint8_t byte : serial) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

}  // namespace

std::optional<Request> ParseRequestFrame(const Bytes& frame, std::string& why) {
  std::size_t at = 0;
  // Past the end this gives -1, which equals no byte, so a truncated frame fails at the next test
  // instead of being read out of bounds.
  const auto next = [&]() -> int { return at < frame.size() ? frame[at++] : -1; };
  const auto refuse = [&](const char* reason) -> std::optional<Request> {
    why = reason;
    return std::nullopt;
  };

  if (next() != 0x3C) return refuse("no start byte 3C");
  const int length = next();
  if (next() != 0x01) return refuse("no fixed byte 01 at position 2");
  const int command = next();
  const Framing* framing = command < 0 ? nullptr : FramingOf(static_cast<std::uint8_t>(command));
  if (framing == nullptr) return refuse("unknown command");
  // The length counts the fixed byte, the command and the parameters, but no markers: a sector
  // access has 2 + 6 = 8 even when markers make its frame longer.
  if (length != static_cast<int>(2 + framing->parameterCount)) return refuse("wrong length byte");

  Request request{static_cast<std::uint8_t>(command), {}};
  // The check is the XOR of the start byte through the last parameter, without markers. A block
  // read of block 05 gives 3C ^ 04 ^ 01 ^ 66 ^ 05 ^ 00 = 5A, so its frame is 3C 04 01 66 05 00 5A
  // 0D.
  int check = 0x3C ^ length ^ 0x01 ^ command;
  for (std::size_t i = 0; i < framing->parameterCount; ++i) {
    const bool marked =
        std::count(framing->markedParameters.begin(), framing->markedParameters.end(), i) > 0;
    int byte = next();
    // In a marked position 0x81 is always taken as the marker, so the value 0x81 itself has to
    // appear as 81 81.
    const bool markerSeen = marked && byte == 0x81;
    if (markerSeen) byte = next();
    // Must precede the marker test, where -1 would pass for a small value and give the wrong
    // reason.
    if (byte < 0) return refuse("frame ends in its parameters");
    if (markerSeen && byte <= 0x7F) return refuse("marker before a parameter that needs none");
    if (marked && !markerSeen && byte > 0x7F) {
      return refuse("marked parameter above 7F without its marker");
    }
    request.parameters.push_back(static_cast<std::uint8_t>(byte));
    check ^= byte;
  }

  int checkByte = next();
  if (framing->markedCheck && check > 0x7F) {
    if (checkByte != 0x81) return refuse("check above 7F without its marker");
    checkByte = next();
  }
  if (checkByte != check) return refuse("wrong check byte");
  if (next() != 0x0D) return refuse("no terminator 0D after the check");
  if (at != frame.size()) return refuse("bytes after the terminator");
  return request;
}

// The returned reference points into the trace, which must therefore outlive its use unchanged.
const Bytes& ReferenceReader::Send(std::uint8_t command, const Bytes& parameters) {
  const Request expected{command, parameters};
  const std::string wanted = HexOf({command}) + " with parameters " + HexOf(parameters);
  if (next_ >= trace_.size()) Fail("request " + wanted + " expected, but no frame was written");
  const Exchange& exchange = trace_[next_];
  std::string why;
  const std::optional<Request> written = ParseRequestFrame(exchange.frame, why);
  if (!written) Fail("frame " + HexOf(exchange.frame) + " is malformed: " + why);
  if (*written != expected) {
    Fail("request " + wanted + " expected, frame " + HexOf(exchange.frame) + " written");
  }
  ++next_;
  return exchange.reply;
}

// How far a reply gets decides what is counted. A wrong size costs the wait alone, a wrong byte 1
// adds the header, and an accepted reply adds the taken bytes too. An accepted card serial reply
// of 9 bytes counts 2 + 4 = 6, and its bytes 2 to 5 are returned.
std::optional<Bytes> ReferenceReader::Judge(const Bytes& reply, std::size_t count, std::uint8_t tag,
                                            int headerBytes, int takenBytes) {
  waited += 50ms;
  if (reply.size() != count) return std::nullopt;
  bytesRead += headerBytes;
  if (reply[1] != tag) return std::nullopt;
  bytesRead += takenBytes;
  return Bytes(reply.begin() + headerBytes, reply.begin() + headerBytes + takenBytes);
}

std::optional<Bytes> ReferenceReader::RequestCardSerial(std::uint8_t port, int threshold,
                                                        std::uint8_t requestParameter) {
  // Recorded on each attempt, so four failed attempts in AccessSector leave four set-ups.
  setUps.push_back({port, threshold});
  return Judge(Send(kCardSerial, {requestParameter, 0x00}), 9, 0x05, 2, 4);
}

std::string ReferenceReader::AccessSector(std::uint8_t port, std::uint8_t block,
                                          std::uint8_t requestParameter) {
  std::optional<Bytes> serial;
  for (int attempt = 0; attempt < 4 && !serial; ++attempt) {
    serial = RequestCardSerial(port, 8, requestParameter);
  }
  if (!serial) return "*err1";

  const Bytes& s = *serial;
  // These attempts reuse the serial without a new port set-up. If the serial came only on its
  // fourth attempt and all of these fail, the waits total 4 * 50 + 4 * (5 + 50) = 420 ms.
  for (int attempt = 0; attempt < 4; ++attempt) {
    waited += 5ms;
    const Bytes& reply = Send(kSectorAccess, {0x00, block, s[0], s[1], s[2], s[3]});
    if (Judge(reply, 6, 0x02, 2, 0)) return SerialTextOf(s);
  }
  return "*err2";
}

std::string ReferenceReader::ProbeCardSerial(std::uint8_t port, std::uint8_t requestParameter) {
  const std::optional<Bytes> serial = RequestCardSerial(port, 0, requestParameter);
  return serial ? SerialTextOf(*serial) : "";
}

std::string ReferenceReader::ReadBlock(std::uint8_t block) {
  const std::optional<Bytes> data = Judge(Send(kBlockRead, {block, 0x00}), 21, 0x12, 3, 16);
  if (!data) return "*Error*";
  // The text stops at the first zero byte, or takes all 16 when there is none; Judge has counted
  // the 16 either way.
  return std::string(data->begin(), std::find(data->begin(), data->end(), 0));
}

void ReferenceReader::SignalReader() {
  // The reply is not judged, so a signal adds neither wait nor bytes read, even if the reader
  // answered.
  Send(kSignal, {0x55});
}

bool ReferenceReader::SendCycleEnd() {
  return Judge(Send(kCycleEnd, {0x00, 0x00}), 6, 0x02, 2, 0).has_value();
}

void ReferenceReader::ExpectNoMoreRequests() const {
  if (next_ < trace_.size()) {
    Fail("frame " + HexOf(trace_[next_].frame) + " written where no request was due");
  }
}

}  // namespace cardwedge::fuzz
