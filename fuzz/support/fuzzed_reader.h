#pragma once

#include <vector>

#include "byte_source.h"
#include "event_log.h"
#include "recording_serial_control.h"
#include "reference_reader.h"

namespace cardwedge::fuzz {

// The reply the request of `frame` awaits by the protocol: its size and accepted byte 1.
struct AwaitedReply {
  std::size_t size;
  std::uint8_t tag;
};
AwaitedReply AwaitedBy(const Bytes& frame);

// The reader at the other end of the recording serial control, answering each frame from the
// fuzzer's input and recording every exchange for the reference. A shape byte's low two bits
// choose the answer: the size the command awaits with its accepted byte 1, the same size with a
// fuzzed byte 1, a fuzzed size (0 to 31 bytes), or silence. A used-up input answers with accepted
// replies of zeros.
class FuzzedReader {
 public:
  explicit FuzzedReader(ByteSource& source) : source_(source) {}

  testing::RecordingSerialControl::Reader AsReader();

  std::vector<Exchange> trace;

 private:
  Bytes Answer(const Bytes& frame);

  ByteSource& source_;
};

// The port set-ups in a recording serial control's event log, in order.
std::vector<PortSetUp> PortSetUpsIn(const testing::EventLog& log);

// True when the log's last open or close was a close, or the port was never opened.
bool PortClosedAtEnd(const testing::EventLog& log);

}  // namespace cardwedge::fuzz
