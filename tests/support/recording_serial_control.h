#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "event_log.h"
#include "serial_control.h"

namespace cardwedge::testing {

using Bytes = std::vector<std::uint8_t>;

// A serial control that records every put and get into the event log ("CommPort 3",
// "PortOpen 1", "InBufferCount? 9", ...) and the bytes written in each open period as one frame.
// The reader on the other end is a function from the frame to its reply, asked when the reply is
// first looked at. Like the real control it empties its receive buffer at every open.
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
  void Output(std::uint8_t byte) override;
  int InBufferCount() override;
  std::uint8_t Input() override;

  int CurrentPort() const { return port_; }

  // Frames written, one per open period that wrote anything.
  std::vector<Bytes> frames;
  int bytesRead = 0;
  // Ports whose opening raises, as a missing port does.
  std::vector<int> missingPorts;

 private:
  void Put(const std::string& what) { log_.push_back(what); }
  void TakeReplyIfDue();

  EventLog& log_;
  Reader reader_;
  int port_ = 0;
  bool open_ = false;
  Bytes written_;
  bool replied_ = false;
  Bytes received_;
};

}  // namespace cardwedge::testing
