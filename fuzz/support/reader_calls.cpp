/*
 * Runs operations drawn from the input on the real link, then replays them on the reference.
 * RunCalls stores what each call gave in the Call itself, and CheckAgainstReference walks the same
 * list in the same order, because the reference consumes its trace from front to back.
 */
#include "reader_calls.h"

#include "fuzzed_reader.h"
#include "oracle.h"

namespace cardwedge::fuzz {

// Braced initialisation evaluates from left to right, so the bytes are read in the order of the
// fields. Operation byte 7 gives 7 % 5 = 2, kReadBlock. The 5 must follow the number of
// enumerators.
Call DrawCall(ByteSource& source) {
  return {static_cast<Operation>(source.Byte() % 5), source.Byte(), source.Byte(), source.Byte(),
          ""};
}

std::string Run(ReaderLink link, const Call& call) {
  switch (call.operation) {
    case Operation::kAccessSector:
      return AccessSector(link, call.port, call.block, call.requestParameter);
    case Operation::kProbeCardSerial:
      return ProbeCardSerial(link, call.port, call.requestParameter);
    case Operation::kReadBlock:
      return ReadBlock(link, call.block);
    case Operation::kSignalReader:
      SignalReader(link);
      return "";
    case Operation::kSendCycleEnd:
      return SendCycleEnd(link) ? "accepted" : "refused";
  }
  return "";
}

std::string RunReference(ReferenceReader& reader, const Call& call) {
  switch (call.operation) {
    case Operation::kAccessSector:
      return reader.AccessSector(call.port, call.block, call.requestParameter);
    case Operation::kProbeCardSerial:
      return reader.ProbeCardSerial(call.port, call.requestParameter);
    case Operation::kReadBlock:
      return reader.ReadBlock(call.block);
    case Operation::kSignalReader:
      reader.SignalReader();
      return "";
    case Operation::kSendCycleEnd:
      return reader.SendCycleEnd() ? "accepted" : "refused";
  }
  return "";
}

std::vector<Call> RunCalls(ReaderLink link, const testing::EventLog& log, ByteSource& source,
                           std::size_t most) {
  std::vector<Call> calls;
  // A call started with fewer than four bytes left is completed with zeros.
  while (!source.Exhausted() && calls.size() < most) {
    Call call = DrawCall(source);
    call.result = Run(link, call);
    // Checked before the call is stored, so calls.size() is still this operation's index.
    if (!PortClosedAtEnd(log))
      Fail("operation " + std::to_string(calls.size()) + " left the port open");
    calls.push_back(call);
  }
  return calls;
}

void CheckAgainstReference(const std::vector<Call>& calls, ReferenceReader& expected, int bytesRead,
                           const testing::EventLog& log) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string result = RunReference(expected, calls[i]);
    if (result != calls[i].result) {
      Fail("operation " + std::to_string(i) + " gave \"" + Hex(calls[i].result) +
           "\", reference \"" + Hex(result) + "\"");
    }
  }
  // Comes after the loop, when the reference has consumed the requests it expects; matching
  // results alone would not reveal an extra frame at the end.
  expected.ExpectNoMoreRequests();
  if (bytesRead != expected.bytesRead) {
    Fail(std::to_string(bytesRead) + " reply bytes read, reference " +
         std::to_string(expected.bytesRead));
  }
  if (PortSetUpsIn(log) != expected.setUps) Fail("the port set-ups differ from the reference");
}

}  // namespace cardwedge::fuzz
