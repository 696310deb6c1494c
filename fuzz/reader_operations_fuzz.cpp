// Reader operations in fuzzed order and with fuzzed arguments, against a reader that answers from
// the fuzzer's input. Oracle: the reference operations run over the recorded exchanges. Every
// frame is well formed and is the request due at that point, every result follows from the
// replies, no more reply bytes are read than judging needs, the fixed waits and port set-ups are
// those of the rules, and the port is closed after each operation.
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "fuzzed_reader.h"
#include "oracle.h"
#include "reader_calls.h"
#include "reader_operations.h"
#include "recording_serial_control.h"
#include "reference_reader.h"
#include "virtual_clock.h"

namespace cardwedge::fuzz {
namespace {

using testing::EventLog;
using testing::RecordingSerialControl;
using testing::VirtualClock;

constexpr std::size_t kMostCalls = 8;

void CheckOperations(ByteSource& source) {
  EventLog log;
  VirtualClock clock{log};
  FuzzedReader reader{source};
  RecordingSerialControl serial{log, reader.AsReader()};
  const ReaderLink link{serial, clock};

  const std::vector<Call> calls = RunCalls(link, log, source, kMostCalls);
  ReferenceReader expected{reader.trace};
  CheckAgainstReference(calls, expected, serial.bytesRead, log);
  if (clock.elapsed != expected.waited) Fail("the fixed waits differ from the reference");
}

}  // namespace
}  // namespace cardwedge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cardwedge::fuzz::ByteSource source(data, size);
  cardwedge::fuzz::CheckOperations(source);
  return 0;
}
