#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"
#include "event_log.h"
#include "reader_operations.h"
#include "reference_reader.h"

namespace cardwedge::fuzz {

enum class Operation { kAccessSector, kProbeCardSerial, kReadBlock, kSignalReader, kSendCycleEnd };

// One reader operation with its arguments, and what it gave.
struct Call {
  Operation operation;
  std::uint8_t port;
  std::uint8_t block;
  std::uint8_t requestParameter;
  std::string result;
};

// An operation and its arguments, from four bytes of the input.
Call DrawCall(ByteSource& source);

// The operation run on the real reader operations, and on the reference; the result as text.
std::string Run(ReaderLink link, const Call& call);
std::string RunReference(ReferenceReader& reader, const Call& call);

// Draws and runs up to `most` calls while the input lasts; each must leave the port closed. The
// serial control of `link` records into `log`.
std::vector<Call> RunCalls(ReaderLink link, const testing::EventLog& log, ByteSource& source,
                           std::size_t most);

// Runs the calls on the reference: each result as the reference gives it, no request left over,
// the reply bytes read and the port set-ups as the reference counts them.
void CheckAgainstReference(const std::vector<Call>& calls, ReferenceReader& expected, int bytesRead,
                           const testing::EventLog& log);

}  // namespace cardwedge::fuzz
