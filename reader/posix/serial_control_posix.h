#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "device_serial_control.h"
#include "serial_settings.h"
#include "unique_fd.h"

namespace cardwedge {

// The termios speed constant for a speed in baud, B0 for a speed termios has no constant for.
speed_t SpeedConstant(int baud);

// `tty` made a raw channel with the speed, data bits, parity and stop bits of `settings`.
termios RawTermios(termios tty, const SerialSettings& settings);

// The serial-port control on termios. COMn is the device ResolvePort says it means. A port
// is opened exclusively (flock, and TIOCEXCL but on a pseudo-terminal), raw, non-blocking, with
// the settings' speed and framing; every open empties the receive side. No call blocks for ever:
// a write that cannot finish within a short bound raises.
class SerialControlPosix final : public DeviceSerialControl {
 public:
  SerialControlPosix(std::filesystem::path programDirectory, Clock& clock,
                     std::ostream* diagnostics = nullptr);
  ~SerialControlPosix() override;

 private:
  bool IsOpen() const override;
  void OpenDevice() override;
  void CloseDevice() override;
  void DropDevice() override;
  void ApplySettings(const SerialSettings& settings) override;
  void EmptyDeviceReceiveSide() override;
  void EmptyDeviceTransmitSide() override;
  bool WriteAll(std::span<const std::uint8_t> bytes) override;
  int DeviceBytesWaiting() override;
  std::size_t ReadWaiting(std::span<std::uint8_t> buffer) override;
  bool AwaitDeviceInput(std::chrono::microseconds timeout) override;
  std::string DeviceName() const override;
  void CheckSettings(const SerialSettings& settings) const override;

  [[noreturn]] void FailWithErrno(int error, bool deviceIsOpen);
  [[noreturn]] void FailToOpen(int error) const;
  UniqueFd OpenMappedDevice();  // sets devicePath_; errno tells why when the result is invalid

  std::filesystem::path programDirectory_;
  std::filesystem::path devicePath_;
  UniqueFd fd_;
  bool exclusive_ = false;  // TIOCEXCL set on fd_
  std::ostream* diagnostics_;
  bool toldNotKept_ = false;
};

}  // namespace cardwedge
