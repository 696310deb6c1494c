#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "device_serial_control.h"
#include "serial_settings.h"
#include "unique_handle.h"

namespace cardwedge {

// "\\.\COM12": the name that opens COMn, the only form that reaches ports above COM9.
std::wstring PortDeviceName(int port);

// The system's text for a Win32 error code, in UTF-8, without its closing full stop.
std::string SystemErrorText(DWORD error);

// The DCB of `dcb` with the speed and framing of `settings`: binary, no flow control, DTR and RTS
// raised as a reader powered from the line expects.
DCB ReaderDcb(DCB dcb, const SerialSettings& settings);

// The serial-port control on the Win32 comm API. A port is opened exclusively, with the settings'
// speed and framing and reads that return at once; every open empties the receive side. No call
// blocks for ever: a write that cannot finish within a short bound raises.
class SerialControlWin32 final : public DeviceSerialControl {
 public:
  explicit SerialControlWin32(Clock& clock) : DeviceSerialControl(clock) {}
  ~SerialControlWin32() override;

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

  [[noreturn]] void FailWithSystemError(DWORD error, bool deviceIsOpen);

  UniqueHandle handle_;
};

}  // namespace cardwedge
