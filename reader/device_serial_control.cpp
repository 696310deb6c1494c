#include "device_serial_control.h"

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

void DeviceSerialControl::Output(std::uint8_t byte) {
  RequireOpen("sending");
  if (!WriteByte(byte)) DropDeviceAndFail("write timed out: the device takes no more bytes");
}

int DeviceSerialControl::InBufferCount() {
  RequireOpen("counting received bytes");
  return DeviceBytesWaiting() + static_cast<int>(received_.size() - receivedFront_);
}

// Bytes are handed out one at a time but fetched from the device all at once, as the control
// buffers them by itself: one system call per reply instead of one per byte.
std::uint8_t DeviceSerialControl::Input() {
  RequireOpen("receiving");
  if (receivedFront_ == received_.size()) {
    received_.resize(static_cast<std::size_t>(inBufferSize_));
    receivedFront_ = 0;
    // A failing read drops the device, which empties the buffer.
    received_.resize(ReadWaiting(received_));
    if (received_.empty()) Fail("no byte waiting");
  }
  return received_[receivedFront_++];
}

}  // namespace cardwedge
