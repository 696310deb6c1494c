#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clock.h"
#include "serial_control.h"
#include "serial_settings.h"

namespace cardwedge {

// The serial control's property model, the same on every platform: the checks on each put, the
// configuration that persists across close and reopen, the error messages, and the own receive
// buffer that Input() hands out byte by byte. A backend supplies only the device itself through
// the hooks below.
//
// The hooks' contract: a hook that fails on an open device drops it with DropDeviceAndFail, so
// the control recovers with the next open; one that fails before the device is open raises with
// Fail. No hook blocks for ever.
//
// Its waits (the reply wait's sleeps and the time the bytes take on the line) are on the clock
// the control was made with, the one the reader operations sleep on, so that virtual time in
// tests covers the whole exchange; only the device's own waits (AwaitDeviceInput, the bounds of a
// write or a close) are on the device's time.
class DeviceSerialControl : public SerialControl {
 public:
  void SetCommPort(int port) final;
  void SetSettings(std::string_view settings) final;
  void SetInputLen(int bytes) final;
  void SetInputMode(InputMode mode) final;
  void SetInBufferSize(int bytes) final;
  void SetOutBufferSize(int bytes) final;
  void SetRThreshold(int bytes) final;
  void SetInBufferCount(int count) final;
  void SetOutBufferCount(int count) final;
  void SetPortOpen(bool open) final;

  void Output(std::span<const std::uint8_t> bytes) final;
  int InBufferCount() final;
  std::uint8_t Input() final;
  int WaitForInput(int count, std::chrono::microseconds timeout) final;

 protected:
  explicit DeviceSerialControl(Clock& clock) : clock_(clock) {}

  virtual bool IsOpen() const = 0;
  // Opens the device of CommPort() exclusively, with reads that return at once. The settings are
  // applied and the receive side emptied afterwards by this class.
  virtual void OpenDevice() = 0;
  // Lets what we wrote leave, within a short bound, and closes.
  virtual void CloseDevice() = 0;
  // Closes at once, without waiting for output to leave.
  virtual void DropDevice() = 0;
  virtual void ApplySettings(const SerialSettings& settings) = 0;
  virtual void EmptyDeviceReceiveSide() = 0;
  virtual void EmptyDeviceTransmitSide() = 0;
  // Writes all of `bytes`; false when the device took nothing more within the write bound.
  virtual bool WriteAll(std::span<const std::uint8_t> bytes) = 0;
  // Bytes received by the device and not yet read from it.
  virtual int DeviceBytesWaiting() = 0;
  // Reads what the device holds, up to the size of `buffer`, without waiting; 0 when nothing.
  virtual std::size_t ReadWaiting(std::span<std::uint8_t> buffer) = 0;
  // Returns once the device holds a byte not yet read from it (true), or after `timeout` (false).
  virtual bool AwaitDeviceInput(std::chrono::microseconds timeout) = 0;
  // The device behind CommPort() as messages show it: "/dev/ttyUSB0", "\\.\COM3".
  virtual std::string DeviceName() const = 0;
  // Raises SettingsTextError for settings the parser takes but the platform cannot use.
  virtual void CheckSettings(const SerialSettings& settings) const;

  int CommPort() const { return port_; }
  // When the bytes sent last have crossed the line at the settings' speed, at the earliest.
  Clock::TimePoint OutputOnTheLineUntil() const { return outputOnTheLine_; }
  Clock& TheClock() const { return clock_; }
  int InBufferSize() const { return inBufferSize_; }
  int OutBufferSize() const { return outBufferSize_; }

  // "COM3 (/dev/ttyUSB0): cause".
  [[noreturn]] void Fail(const std::string& cause) const;
  // A failure on an open device means the device is no use any more: drops it, so the next open
  // starts afresh, and raises with the cause.
  [[noreturn]] void DropDeviceAndFail(const std::string& cause);

 private:
  std::string Describe() const;
  void RequireOpen(const char* what) const;
  void RequireClosed(const char* what) const;
  void EmptyReceiveSide();
  void ForgetReceived();
  int Buffered() const { return static_cast<int>(received_.size() - receivedFront_); }
  // Moves what the device holds into our buffer, as far as the receive buffer size allows; true
  // when the buffer is full.
  bool FetchFromDevice();

  Clock& clock_;
  int port_ = 1;
  SerialSettings settings_;
  int inBufferSize_ = 1024;
  int outBufferSize_ = 512;
  Clock::TimePoint outputOnTheLine_{};
  std::vector<std::uint8_t> received_;  // fetched from the device, not yet handed out
  std::size_t receivedFront_ = 0;
};

}  // namespace cardwedge
