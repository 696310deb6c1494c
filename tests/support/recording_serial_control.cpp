#include "recording_serial_control.h"

#include <algorithm>

namespace cardwedge::testing {

void RecordingSerialControl::SetCommPort(int port) {
  port_ = port;
  Put("CommPort " + std::to_string(port));
}
void RecordingSerialControl::SetSettings(std::string_view settings) {
  Put("Settings " + std::string(settings));
}
void RecordingSerialControl::SetInputLen(int bytes) {
  Put("InputLen " + std::to_string(bytes));
}
void RecordingSerialControl::SetInputMode(InputMode mode) {
  Put("InputMode " + std::to_string(static_cast<int>(mode)));
}
void RecordingSerialControl::SetInBufferSize(int bytes) {
  Put("InBufferSize " + std::to_string(bytes));
}
void RecordingSerialControl::SetOutBufferSize(int bytes) {
  Put("OutBufferSize " + std::to_string(bytes));
}
void RecordingSerialControl::SetRThreshold(int bytes) {
  Put("RThreshold " + std::to_string(bytes));
}
void RecordingSerialControl::SetInBufferCount(int count) {
  Put("InBufferCount " + std::to_string(count));
  received_.clear();
}
void RecordingSerialControl::SetOutBufferCount(int count) {
  Put("OutBufferCount " + std::to_string(count));
}

void RecordingSerialControl::SetPortOpen(bool open) {
  Put(std::string("PortOpen ") + (open ? "1" : "0"));
  if (open && std::find(missingPorts.begin(), missingPorts.end(), port_) != missingPorts.end()) {
    throw SerialError(PortName(port_) + ": no such device");
  }
  if (open_ && !open && !written_.empty()) {
    TakeReplyIfDue();  // the reader gets the frame even when nobody looks at its reply
    frames.push_back(written_);
  }
  open_ = open;
  written_.clear();
  replied_ = false;
  if (open) received_.clear();
}

void RecordingSerialControl::Output(std::uint8_t byte) {
  if (!open_) throw SerialError("sending needs an open port");
  if (written_.empty()) Put("write");
  written_.push_back(byte);
}

void RecordingSerialControl::TakeReplyIfDue() {
  if (replied_ || written_.empty()) return;
  replied_ = true;
  const Bytes reply = reader_(written_);
  received_.insert(received_.end(), reply.begin(), reply.end());
}

int RecordingSerialControl::InBufferCount() {
  if (!open_) throw SerialError("counting needs an open port");
  TakeReplyIfDue();
  Put("InBufferCount? " + std::to_string(received_.size()));
  return static_cast<int>(received_.size());
}

std::uint8_t RecordingSerialControl::Input() {
  if (!open_ || received_.empty()) throw SerialError("no byte waiting");
  const std::uint8_t byte = received_.front();
  received_.erase(received_.begin());
  ++bytesRead;
  return byte;
}

}  // namespace cardwedge::testing
