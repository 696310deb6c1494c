#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cardwedge {

// Everything the serial-port control refuses: a port that names no device, a port that is
// missing or in use, a malformed settings text, a device that vanishes mid-exchange, a write
// that cannot finish. The message names the port and the cause, e.g.
// "COM3 (/dev/ttyUSB0): device busy".
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class InputMode { kText = 0, kBinary = 1 };

// The serial-port control the reader operations drive: a property model in which configuration
// is put while the port is closed and persists across close and reopen, so that an open without
// new puts uses the last port number and settings. Every open starts with an empty receive
// buffer; while open, received bytes are buffered by the control and seen only by polling
// InBufferCount. Every refused get or put raises SerialError. The input length, input mode and
// receive threshold are checked but change nothing on the device: Input() takes one byte, and
// no receive event is handled.
class SerialControl {
 public:
  virtual ~SerialControl() = default;

  virtual void SetCommPort(int port) = 0;                   // port n means COMn
  virtual void SetSettings(std::string_view settings) = 0;  // "9600,N,8,1"
  virtual void SetInputLen(int bytes) = 0;                  // bytes per Input(); the reader uses 1
  virtual void SetInputMode(InputMode mode) = 0;
  virtual void SetInBufferSize(int bytes) = 0;
  virtual void SetOutBufferSize(int bytes) = 0;
  virtual void SetRThreshold(int bytes) = 0;      // receive-event threshold; no event is handled
  virtual void SetInBufferCount(int count) = 0;   // 0 empties the receive buffer
  virtual void SetOutBufferCount(int count) = 0;  // 0 empties the transmit buffer
  virtual void SetPortOpen(bool open) = 0;

  virtual void Output(std::span<const std::uint8_t> bytes) = 0;  // sends them back to back
  virtual int InBufferCount() = 0;                               // bytes waiting to be read
  virtual std::uint8_t Input() = 0;                              // takes the next waiting byte
  // Returns once at least `count` bytes are waiting or `timeout` has passed, whichever comes
  // first, with InBufferCount(); takes nothing.
  virtual int WaitForInput(int count, std::chrono::microseconds timeout) = 0;
};

// "COM3": how messages name port n.
std::string PortName(int port);

}  // namespace cardwedge
