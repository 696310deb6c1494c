#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "serial_control.h"
#include "serial_settings.h"

namespace cardwedge {

// Owns a Win32 handle and closes it once.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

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
class Win32SerialControl final : public SerialControl {
 public:
  Win32SerialControl() = default;
  ~Win32SerialControl() override;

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
  [[noreturn]] void FailWithSystemError(DWORD error, bool deviceIsOpen);
  void RequireOpen(const char* what) const;
  void RequireClosed(const char* what) const;
  void Open();
  void Close();
  void DropDevice();  // closes at once, without waiting for output to leave
  void ApplySettings();
  void EmptyReceiveSide();
  void WaitUntilSent();
  COMSTAT Status();

  int port_ = 1;
  SerialSettings settings_;
  int inputLen_ = 1;
  InputMode inputMode_ = InputMode::kBinary;
  int inBufferSize_ = 1024;
  int outBufferSize_ = 512;
  int receiveThreshold_ = 0;
  UniqueHandle handle_;
  std::vector<std::uint8_t> received_;  // fetched from the device, not yet handed out
  std::size_t receivedFront_ = 0;
};

}  // namespace cardwedge
