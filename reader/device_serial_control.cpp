#include "device_serial_control.h"

#include <algorithm>

#include "clock.h"

namespace cardwedge {

void DeviceSerialControl::CheckSettings(const SerialSettings&) const {}

std::string DeviceSerialControl::Describe() const {
  return PortName(port_) + " (" + DeviceName() + ")";
}

void DeviceSerialControl::Fail(const std::string& cause) const {
  throw SerialError(Describe() + ": " + cause);
}

void DeviceSerialControl::DropDeviceAndFail(const std::string& cause) {
  // Described before the drop, while the message can still name the device that failed.
  const std::string message = Describe() + ": " + cause;
  DropDevice();
  ForgetReceived();
  throw SerialError(message);
}

void DeviceSerialControl::RequireOpen(const char* what) const {
  if (!IsOpen()) Fail(std::string(what) + " needs an open port");
}

void DeviceSerialControl::RequireClosed(const char* what) const {
  if (IsOpen()) Fail(std::string(what) + " cannot change while the port is open");
}

void DeviceSerialControl::SetCommPort(int port) {
  RequireClosed("the port number");
  if (port < 1 || port > 255) throw SerialError(PortName(port) + ": invalid port number");
  port_ = port;
}

void DeviceSerialControl::SetSettings(std::string_view settings) {
  // Parsed here rather than by the platform (BuildCommDCB on Windows), so that every platform
  // takes and refuses the same texts with the same messages; the driver still has its say on the
  // speed when the port opens.
  try {
    const SerialSettings parsed = ParseSerialSettings(settings);
    CheckSettings(parsed);
    settings_ = parsed;
  } catch (const SettingsTextError& error) {
    Fail(error.what());
  }
  if (IsOpen()) ApplySettings(settings_);
}

// Input() always hands out one byte and the reader only ever asks for bytes, so the input
// length and mode are checked and change nothing.
void DeviceSerialControl::SetInputLen(int bytes) {
  if (bytes < 0) Fail("invalid input length");
}

void DeviceSerialControl::SetInputMode(InputMode) {}

void DeviceSerialControl::SetInBufferSize(int bytes) {
  RequireClosed("the receive buffer size");
  if (bytes <= 0) Fail("invalid receive buffer size");
  inBufferSize_ = bytes;
}

void DeviceSerialControl::SetOutBufferSize(int bytes) {
  RequireClosed("the transmit buffer size");
  if (bytes <= 0) Fail("invalid transmit buffer size");
  outBufferSize_ = bytes;
}

// Received bytes are seen only by polling InBufferCount, so the receive-event threshold is
// checked and changes nothing.
void DeviceSerialControl::SetRThreshold(int bytes) {
  if (bytes < 0) Fail("invalid receive threshold");
}

void DeviceSerialControl::SetInBufferCount(int count) {
  if (count != 0) Fail("the receive buffer can only be emptied");
  // A closed port has nothing buffered: every open starts empty.
  if (IsOpen()) EmptyReceiveSide();
}

void DeviceSerialControl::SetOutBufferCount(int count) {
  if (count != 0) Fail("the transmit buffer can only be emptied");
  if (IsOpen()) EmptyDeviceTransmitSide();
}

void DeviceSerialControl::SetPortOpen(bool open) {
  if (open == IsOpen()) {
    if (open) Fail("port is already open");
    return;
  }
  if (!open) {
    CloseDevice();
    ForgetReceived();
    return;
  }
  OpenDevice();
  ApplySettings(settings_);
  // Reply bytes of an earlier exchange that arrived after its close are still queued on the
  // device; the next reply is judged by its exact size, so they must go. The transmit side is
  // left alone (see the backends).
  EmptyReceiveSide();
}

void DeviceSerialControl::EmptyReceiveSide() {
  ForgetReceived();
  EmptyDeviceReceiveSide();
}

void DeviceSerialControl::ForgetReceived() {
  received_.clear();
  receivedFront_ = 0;
}

void DeviceSerialControl::Output(std::span<const std::uint8_t> bytes) {
  RequireOpen("sending");
  // One write for the whole frame: its bytes leave back to back either way.
  const auto start = std::max(clock_.Now(), outputOnTheLine_);
  if (!WriteAll(bytes)) DropDeviceAndFail("write timed out: the device takes no more bytes");
  outputOnTheLine_ = start + static_cast<long>(bytes.size()) * ByteTime(settings_);
}

bool DeviceSerialControl::FetchFromDevice() {
  received_.erase(received_.begin(),
                  received_.begin() + static_cast<std::ptrdiff_t>(receivedFront_));
  receivedFront_ = 0;
  const std::size_t held = received_.size();
  const std::size_t capacity = static_cast<std::size_t>(inBufferSize_);
  if (held >= capacity) return true;
  received_.resize(capacity);
  // A failing read drops the device, which empties the buffer.
  const std::size_t got = ReadWaiting(std::span(received_).subspan(held));
  received_.resize(held + got);
  return received_.size() >= capacity;
}

// Bytes are fetched from the device as they are counted and handed out one at a time from our own
// buffer: a look at a reply that is there costs one read. Only a read that brings nothing new asks
// the device for its count, because a terminal whose other end has gone reads as empty while its
// count reports it gone; a full buffer leaves the rest to be counted on the device too.
int DeviceSerialControl::InBufferCount() {
  RequireOpen("counting received bytes");
  const int before = Buffered();
  const bool full = FetchFromDevice();
  if (full || Buffered() == before) return Buffered() + DeviceBytesWaiting();
  return Buffered();
}

std::uint8_t DeviceSerialControl::Input() {
  RequireOpen("receiving");
  if (Buffered() == 0) FetchFromDevice();
  if (Buffered() == 0) Fail("no byte waiting");
  return received_[receivedFront_++];
}

// Looks at the device a few times per reply rather than once a byte: no reply can come before our
// request has crossed the line, and the missing bytes need their time on the line after that, so
// the wait first sleeps through what must pass anyway; when the line then brings nothing new (a
// reply cut short, a reply not begun), it waits on the device for the next byte. It sleeps on the
// control's clock, which sleeps to the time asked (a plain sleep may take a whole timer tick on
// Windows and so run past the fixed wait).
int DeviceSerialControl::WaitForInput(int count, std::chrono::microseconds timeout) {
  RequireOpen("waiting for received bytes");
  const auto start = clock_.Now();
  const auto deadline = start + timeout;
  const auto byteTime = ByteTime(settings_);
  if (Buffered() < count - 1) {
    const auto earliest = std::max(start, outputOnTheLine_) + (count - Buffered() - 1) * byteTime;
    clock_.SleepUntil(std::min(earliest, deadline));
  }
  int seen = -1;
  for (;;) {
    const int waiting = InBufferCount();
    const auto now = clock_.Now();
    if (waiting >= count || now >= deadline) return waiting;
    const int missing = count - waiting;
    if (seen >= 0 && waiting > seen && missing > 1) {
      clock_.SleepUntil(std::min(deadline, now + (missing - 1) * byteTime));
    } else if (!AwaitDeviceInput(std::chrono::ceil<std::chrono::microseconds>(deadline - now))) {
      return waiting;  // nothing came before the deadline
    }
    seen = waiting;
  }
}

}  // namespace cardwedge
