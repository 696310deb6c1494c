// Reader operations with fixed and with early reply waits, against a reader whose reply bytes
// come in over virtual time: each reply's first byte after a fuzzed delay, each further byte after
// a fuzzed step. Oracle: what each wait leaves to judge, worked out from the whole arrival
// schedule at once, then the reference operations over those replies. With fixed waits that is
// every byte in by the end of the wait; with early ones, the same unless exactly the awaited
// bytes are in before it and no byte follows within the quiet gap, the gap ending before the
// fixed wait would: then those bytes, judged at the gap's end. The results, the reply bytes read,
// the port set-ups and the time waited must all be as worked out.
#include <algorithm>
#include <chrono>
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

using std::chrono::microseconds;
using testing::EventLog;
using testing::RecordingSerialControl;
using testing::VirtualClock;

constexpr std::size_t kMostCalls = 6;
constexpr std::uint8_t kSignalCommand = 0x6B;
constexpr microseconds kDelayStep{250};
constexpr microseconds kByteStep = kQuietGap / 3;
constexpr microseconds kNearStep = kByteStep / 8;
static_assert(3 * kByteStep == kQuietGap);

// Arrival times of `size` reply bytes after the request, never decreasing. Half the time the first
// byte comes after a fuzzed delay and each further one after a fuzzed step; the other half the
// last awaited byte lands near the last moment an early end is possible, now and then right on
// it, and the others are stepped from it both ways.
std::vector<microseconds> DrawArrivals(ByteSource& source, std::size_t awaited, std::size_t size) {
  std::vector<microseconds> arrivals(size);
  if (size == 0) return arrivals;
  const std::uint8_t anchor = source.Byte();
  std::size_t from = 0;
  if (anchor < 128 && awaited <= size) {
    from = awaited - 1;
    arrivals[from] = kReplyWait - kQuietGap + (anchor - 64) * kNearStep;
  } else {
    arrivals[0] = source.Byte() * kDelayStep;
  }
  for (std::size_t i = from; i > 0; --i) {
    arrivals[i - 1] = std::max(microseconds(0), arrivals[i] - (source.Byte() % 16) * kByteStep);
  }
  for (std::size_t i = from + 1; i < size; ++i) {
    arrivals[i] = arrivals[i - 1] + (source.Byte() % 16) * kByteStep;
  }
  return arrivals;
}

struct Judged {
  Bytes reply;        // what the wait leaves to judge
  microseconds wait;  // how long the wait took
};

Judged WhatTheWaitLeaves(const Exchange& exchange, const std::vector<microseconds>& arrivals,
                         ReplyWait replyWait) {
  const microseconds fixedEnd = kReplyWait;
  const std::size_t awaited = AwaitedBy(exchange.frame).size;
  const auto inBy = [&](microseconds moment) {
    return static_cast<std::size_t>(std::upper_bound(arrivals.begin(), arrivals.end(), moment) -
                                    arrivals.begin());
  };
  if (replyWait == ReplyWait::kEarly && arrivals.size() >= awaited) {
    const microseconds complete = arrivals[awaited - 1];
    if (complete < fixedEnd - kQuietGap && inBy(complete + kQuietGap) == awaited) {
      return {Bytes(exchange.reply.begin(), exchange.reply.begin() + static_cast<long>(awaited)),
              complete + kQuietGap};
    }
  }
  const std::size_t in = inBy(fixedEnd);
  return {Bytes(exchange.reply.begin(), exchange.reply.begin() + static_cast<long>(in)), fixedEnd};
}

void CheckWaits(ByteSource& source) {
  const ReplyWait replyWait = source.Byte() % 2 ? ReplyWait::kEarly : ReplyWait::kFixed;
  EventLog log;
  VirtualClock clock{log};
  FuzzedReader reader{source};
  RecordingSerialControl serial{log, reader.AsReader()};
  std::vector<std::vector<microseconds>> arrivals;
  serial.PaceReplies(clock, [&](const Bytes& frame, const Bytes& reply) {
    arrivals.push_back(DrawArrivals(source, AwaitedBy(frame).size, reply.size()));
    return arrivals.back();
  });
  const ReaderLink link{serial, clock, replyWait};

  const std::vector<Call> calls = RunCalls(link, log, source, kMostCalls);

  // Each exchange as its wait leaves it; the signal's reply is never looked at.
  std::vector<Exchange> judgedTrace;
  microseconds waited{0};
  int waits = 0;
  for (std::size_t i = 0; i < reader.trace.size(); ++i) {
    const Exchange& exchange = reader.trace[i];
    if (exchange.frame.size() > 3 && exchange.frame[3] == kSignalCommand) {
      judgedTrace.push_back(exchange);
      continue;
    }
    const Judged judged = WhatTheWaitLeaves(exchange, arrivals.at(i), replyWait);
    judgedTrace.push_back({exchange.frame, judged.reply});
    waited += judged.wait;
    ++waits;
  }

  ReferenceReader expected{judgedTrace};
  CheckAgainstReference(calls, expected, serial.bytesRead, log);
  // The reference counts every reply wait as the fixed one; the settle waits stand as they are.
  const auto expectedTime = expected.waited - waits * kReplyWait + waited;
  if (clock.elapsed != expectedTime) {
    Fail("waited " + std::to_string(clock.Micros()) + " us, reference " +
         std::to_string(microseconds(expectedTime).count()) + " us");
  }
}

}  // namespace
}  // namespace cardwedge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cardwedge::fuzz::ByteSource source(data, size);
  cardwedge::fuzz::CheckWaits(source);
  return 0;
}
