#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "event_log.h"
#include "serial_control.h"
#include "virtual_clock.h"

namespace cardwedge::testing {

using Bytes = std::vector<std::uint8_t>;

// A serial control that records every put and get into the event log ("CommPort 3",
// "PortOpen 1", "InBufferCount? 9", ...) and the bytes written in each open period as one frame.
// The reader on the other end is a function from the frame to its reply, asked when the reply is
// first looked at. Like the real control it empties its receive buffer at every open.
//
// Paced on a virtual clock, reply bytes come in over time, and waits for them let the clock pass.
class RecordingSerialControl final : public SerialControl {
 public:
  using Reader = std::function<Bytes(const Bytes& frame)>;

  RecordingSerialControl(EventLog& log, Reader reader) : log_(log), reader_(std::move(reader)) {}

  void SetCommPort(int port) override;
  void SetSettings(std::string_view settings) override;
  void SetInputLen(int bytes) override;
  void SetInputMode(InputMode mode) override;
  void SetInBufferSize(int bytes) override;
  void SetOutBufferSize(int bytes) override;
  void SetRThreshold(int bytes) override;
  void SetInBufferCount(int count) override;
  void SetOutBufferCount(int count) override;
  void SetPortOpen(bool open) override;
  void Output(std::span<const std::uint8_t> bytes) override;
  int InBufferCount() override;
  std::uint8_t Input() override;
  int WaitForInput(int count, std::chrono::microseconds timeout) override;

  // When each byte of the reply to `frame` is in, counted from the end of the request's write.
  using Pacing =
      std::function<std::vector<std::chrono::microseconds>(const Bytes& frame, const Bytes& reply)>;
  // Without pacing a reply is in, whole, when it is first looked at.
  void PaceReplies(VirtualClock& clock, Pacing pacing) {
    clock_ = &clock;
    pacing_ = std::move(pacing);
  }

  int CurrentPort() const { return port_; }

  // Frames written, one per open period that wrote anything.
  std::vector<Bytes> frames;
  int bytesRead = 0;
  // Ports whose opening raises, as a missing port does.
  std::vector<int> missingPorts;

 private:
  void Put(const std::string& what) { log_.push_back(what); }
  void TakeReplyIfDue();
  void TakeArrived();

  EventLog& log_;
  Reader reader_;
  int port_ = 0;
  bool open_ = false;
  Bytes written_;
  bool replied_ = false;
  Bytes received_;
  VirtualClock* clock_ = nullptr;
  Pacing pacing_;
  Clock::TimePoint writtenAt_{};
  std::deque<std::pair<Clock::TimePoint, std::uint8_t>> arriving_;  // paced bytes not yet in
};

}  // namespace cardwedge::testing
