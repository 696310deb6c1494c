#pragma once

#include <cstdint>
#include <string>

#include "byte_source.h"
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

}  // namespace cardwedge::fuzz
