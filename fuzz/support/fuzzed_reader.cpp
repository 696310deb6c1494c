/*
 * Plays the reader's side of the serial line and turns the control's event log into facts that can
 * be compared. Each frame goes through the callback from AsReader to Answer, which sizes its reply
 * by AwaitedBy; frame and reply then join the trace in the order written.
 */
#include "fuzzed_reader.h"

#include <string>
#include <string_view>

namespace cardwedge::fuzz {
namespace {

int NumberAfter(std::string_view entry, std::string_view name) {
  return std::stoi(std::string(entry.substr(name.size())));
}

}  // namespace

AwaitedReply AwaitedBy(const Bytes& frame) {
  switch (frame.size() > 3 ? frame[3] : 0) {
    case 0x70:
      return {9, 0x05};
    case 0x6A:
      return {6, 0x02};
    case 0x66:
      return {21, 0x12};
    case 0x68:
      return {6, 0x02};
    default:
      return {6, 0x00};  // the signal awaits nothing; a reader may still answer it
  }
}

// The callback captures this, so the FuzzedReader must stay alive and in place while the callback
// is in use.
testing::RecordingSerialControl::Reader FuzzedReader::AsReader() {
  return [this](const Bytes& frame) {
    Bytes reply = Answer(frame);
    trace.push_back({frame, reply});
    return reply;
  };
}

Bytes FuzzedReader::Answer(const Bytes& frame) {
  const AwaitedReply awaited = AwaitedBy(frame);
  switch (source_.Byte() % 4) {
    case 0: {
      // The awaited sizes are all at least 6, so index 1 exists.
      Bytes reply = source_.Bytes(awaited.size);
      reply[1] = awaited.tag;
      return reply;
    }
    case 1:
      return source_.Bytes(awaited.size);
    case 2:
      return source_.Bytes(source_.Byte() % 32);
    default:
      return {};
  }
}

// A set-up keeps the threshold -1 until an RThreshold entry follows it; one logged before the
// first CommPort is dropped.
std::vector<PortSetUp> PortSetUpsIn(const testing::EventLog& log) {
  std::vector<PortSetUp> setUps;
  for (const std::string& entry : log) {
    if (entry.starts_with("CommPort ")) setUps.push_back({NumberAfter(entry, "CommPort "), -1});
    if (entry.starts_with("RThreshold ") && !setUps.empty()) {
      setUps.back().receiveThreshold = NumberAfter(entry, "RThreshold ");
    }
  }
  return setUps;
}

bool PortClosedAtEnd(const testing::EventLog& log) {
  for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {
    if (entry->starts_with("PortOpen ")) return *entry == "PortOpen 0";
  }
  return true;
}

}  // namespace cardwedge::fuzz
