#pragma once

#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "serial_control.h"
#include "serial_settings.h"
#include "unique_fd.h"

namespace cardwedge {

// The termios speed constant for a speed in baud, B0 for a speed termios has no constant for.
speed_t SpeedConstant(int baud);

// `tty` made a raw channel with the speed, data bits, parity and stop bits of `settings`.
termios RawTermios(termios tty, const SerialSettings& settings);

// The serial-port control on termios. COMn is the device that PortDevicePath maps it to. A port
// is opened exclusively (flock and TIOCEXCL), raw, non-blocking, with the settings' speed and
// framing; every open empties the receive side. No call blocks for ever: a write that cannot
// finish within a short bound raises.
class PosixSerialControl final : public SerialControl {
 public:
  explicit PosixSerialControl(std::filesystem::path programDirectory);
  ~PosixSerialControl() override;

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

 private:
  std::string Describe() const;
  [[noreturn]] void Fail(const std::string& cause) const;
  [[noreturn]] void FailWithErrno(int error, bool deviceIsOpen);
  void RequireOpen(const char* what) const;
  void RequireClosed(const char* what) const;
  void Open();
  void Close();
  void DropDevice();  // closes at once, without waiting for output to leave
  void ApplySettings();
  void EmptyReceiveSide();
  void WaitUntilSent();

  std::filesystem::path programDirectory_;
  int port_ = 1;
  SerialSettings settings_;
  int inputLen_ = 1;
  InputMode inputMode_ = InputMode::kBinary;
  int inBufferSize_ = 1024;
  int outBufferSize_ = 512;
  int receiveThreshold_ = 0;
  std::filesystem::path devicePath_;
  UniqueFd fd_;
  std::vector<std::uint8_t> received_;  // fetched from the device, not yet handed out
  std::size_t receivedFront_ = 0;
};

}  // namespace cardwedge
