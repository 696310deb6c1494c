#include "reader_calls.h"

namespace cardwedge::fuzz {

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

}  // namespace cardwedge::fuzz
