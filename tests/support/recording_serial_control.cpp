/*
 * Plays a serial port in memory: settings, counts and waits go into the event log as text, and the
 * bytes written go to a reader function that makes the reply. The reply is taken once per open
 * period, when input is first counted or waited for, or at the close if nobody looked. Without
 * pacing it lands whole in received_; with pacing its bytes stand in arriving_ until the virtual
 * clock reaches their times. Input takes from received_ alone, so a count or a wait has to come
 * before it.
 */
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
  // The attempt is already in the log when this throws, while open_ and the buffers stay as they
  // were.
  if (open && std::find(missingPorts.begin(), missingPorts.end(), port_) != missingPorts.end()) {
    throw SerialError(PortName(port_) + ": no such device");
  }
  // A frame joins frames here, at the close, and not when it is written.
  if (open_ && !open && !written_.empty()) {
    TakeReplyIfDue();  // the reader gets the frame even when nobody looks at its reply
    frames.push_back(written_);
  }
  open_ = open;
  written_.clear();
  replied_ = false;
  arriving_.clear();
  if (open) received_.clear();
}

void RecordingSerialControl::Output(std::span<const std::uint8_t> bytes) {
  if (!open_) throw SerialError("sending needs an open port");
  // Once written_ holds bytes, a further Output extends the same frame without another "write" in
  // the log.
  if (written_.empty()) Put("write");
  written_.insert(written_.end(), bytes.begin(), bytes.end());
  if (clock_) writtenAt_ = clock_->Now();
}

void RecordingSerialControl::TakeReplyIfDue() {
  if (replied_ || written_.empty()) return;
  replied_ = true;
  const Bytes reply = reader_(written_);
  if (!pacing_) {
    received_.insert(received_.end(), reply.begin(), reply.end());
    return;
  }
  const std::vector<std::chrono::microseconds> times = pacing_(written_, reply);
  for (std::size_t i = 0; i < reply.size(); ++i) {
    arriving_.emplace_back(writtenAt_ + times.at(i), reply[i]);
  }
  // TakeArrived and WaitForInput need the earliest byte in front; the stable sort keeps bytes due
  // at the same moment in the reply's order.
  std::stable_sort(arriving_.begin(), arriving_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void RecordingSerialControl::TakeArrived() {
  while (!arriving_.empty() && arriving_.front().first <= clock_->Now()) {
    received_.push_back(arriving_.front().second);
    arriving_.pop_front();
  }
}

int RecordingSerialControl::InBufferCount() {
  if (!open_) throw SerialError("counting needs an open port");
  TakeReplyIfDue();
  if (clock_) TakeArrived();
  Put("InBufferCount? " + std::to_string(received_.size()));
  return static_cast<int>(received_.size());
}

int RecordingSerialControl::WaitForInput(int count, std::chrono::microseconds timeout) {
  if (!open_) throw SerialError("waiting needs an open port");
  TakeReplyIfDue();
  if (clock_) {
    const Clock::TimePoint limit = clock_->Now() + timeout;
    TakeArrived();
    const std::size_t missing = count > static_cast<int>(received_.size())
                                    ? static_cast<std::size_t>(count) - received_.size()
                                    : 0;
    // With count 9, 4 bytes received and 5 arriving, 5 are missing and arriving_[4] completes the
    // count: if it is due by the limit, the clock passes just to its time. With 3 arriving the
    // count cannot be met, so the clock passes to the limit and what is due by then is taken in.
    const bool comesInTime =
        missing > 0 && missing <= arriving_.size() && arriving_[missing - 1].first <= limit;
    if (missing > 0) clock_->PassTo(comesInTime ? arriving_[missing - 1].first : limit);
    TakeArrived();
  }
  Put("WaitForInput " + std::to_string(count) + "? " + std::to_string(received_.size()));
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
