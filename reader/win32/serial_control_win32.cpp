#include "serial_control_win32.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "clock.h"
#include "native_serial_control.h"
#include "wide_text.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

// A byte at 9600 baud takes about 1 ms; a frame is at most 17 bytes. A device that takes this long
// to accept one byte, or to send what we wrote before a close, is not going to.
constexpr DWORD kWriteBoundMs = 1000;
constexpr auto kDrainBound = 200ms;

std::string DescribeSystemError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
      return "no such device";
    // Windows reports a port that another program holds as access denied.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return "device busy";
    // What the comm calls answer for a handle that is no serial port (a plain file, say).
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_SUPPORTED:
      return "not a serial device";
    // Wine answers ERROR_NOT_READY once the device behind a port has gone.
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
      return "device vanished (" + SystemErrorText(error) + ")";
    default:
      return SystemErrorText(error) + " (error " + std::to_string(error) + ")";
  }
}

}  // namespace

std::wstring PortDeviceName(int port) {
  return L"\\\\.\\COM" + std::to_wstring(port);
}

std::string SystemErrorText(DWORD error) {
  wchar_t text[512];
  DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, text, static_cast<DWORD>(std::size(text)), nullptr);
  if (length == 0) return "system error " + std::to_string(error);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L' ' || text[length - 1] == L'.')) {
    --length;
  }
  return Narrow({text, length});
}

DCB ReaderDcb(DCB dcb, const SerialSettings& settings) {
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(settings.baud);
  dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
  static constexpr BYTE kParity[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};
  dcb.Parity = kParity[static_cast<int>(settings.parity)];
  static constexpr BYTE kStopBits[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};
  dcb.StopBits = kStopBits[static_cast<int>(settings.stopBits)];
  // A raw channel: every byte passes as it is, nothing pauses the line, no error stops it.
  dcb.fBinary = TRUE;
  dcb.fParity = settings.parity != SerialSettings::Parity::kNone;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  return dcb;
}

SerialControlWin32::~SerialControlWin32() {
  if (IsOpen()) CloseDevice();
}

bool SerialControlWin32::IsOpen() const {
  return handle_.Valid();
}

std::string SerialControlWin32::DeviceName() const {
  return Narrow(PortDeviceName(CommPort()));
}

void SerialControlWin32::FailWithSystemError(DWORD error, bool deviceIsOpen) {
  if (deviceIsOpen) DropDeviceAndFail(DescribeSystemError(error));
  Fail(DescribeSystemError(error));
}

void SerialControlWin32::EmptyDeviceTransmitSide() {
  if (!::PurgeComm(handle_.Get(), PURGE_TXCLEAR | PURGE_TXABORT)) {
    FailWithSystemError(::GetLastError(), true);
  }
}

void SerialControlWin32::OpenDevice() {
  // Share mode 0: nobody else opens the port while we hold it.
  UniqueHandle handle(::CreateFileW(PortDeviceName(CommPort()).c_str(),
                                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) FailWithSystemError(::GetLastError(), false);
  handle_ = std::move(handle);

  // The sizes are a request the driver may round or ignore; drivers that keep fixed queues refuse
  // it, and the port works the same.
  ::SetupComm(handle_.Get(), static_cast<DWORD>(InBufferSize()),
              static_cast<DWORD>(OutBufferSize()));
  // Reads return at once with what is there, as the control is polled; writes give up after a
  // bound instead of hanging on a device that takes nothing.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.WriteTotalTimeoutConstant = kWriteBoundMs;
  if (!::SetCommTimeouts(handle_.Get(), &timeouts)) FailWithSystemError(::GetLastError(), true);
  // The receive side is emptied after this, the transmit side is left alone: on a pseudo-terminal
  // under Wine a purge there drops requests the reader has not read yet.
}

void SerialControlWin32::EmptyDeviceReceiveSide() {
  if (!::PurgeComm(handle_.Get(), PURGE_RXCLEAR | PURGE_RXABORT)) {
    FailWithSystemError(::GetLastError(), true);
  }
}

void SerialControlWin32::ApplySettings(const SerialSettings& settings) {
  DCB current{};
  current.DCBlength = sizeof current;
  if (!::GetCommState(handle_.Get(), &current)) FailWithSystemError(::GetLastError(), true);
  DCB wanted = ReaderDcb(current, settings);
  if (!::SetCommState(handle_.Get(), &wanted)) FailWithSystemError(::GetLastError(), true);
}

// Lets what we wrote leave before the close, so nothing of ours is still queued when the port is
// opened again. Polled and bounded rather than FlushFileBuffers, which some drivers never finish
// while the other end takes nothing.
void SerialControlWin32::CloseDevice() {
  const auto deadline = std::chrono::steady_clock::now() + kDrainBound;
  DWORD errors = 0;
  COMSTAT status{};
  while (::ClearCommError(handle_.Get(), &errors, &status) && status.cbOutQue > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    ::Sleep(1);
  }
  DropDevice();
}

void SerialControlWin32::DropDevice() {
  handle_.Reset();
}

// The write time-out is per call and counts no bytes, so a frame that stalls gives up after the
// same bound as a single byte would.
bool SerialControlWin32::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr)) {
      FailWithSystemError(::GetLastError(), true);
    }
    if (written == 0) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

int SerialControlWin32::DeviceBytesWaiting() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(handle_.Get(), &errors, &status)) {
    FailWithSystemError(::GetLastError(), true);
  }
  return static_cast<int>(status.cbInQue);
}

std::size_t SerialControlWin32::ReadWaiting(std::span<std::uint8_t> buffer) {
  DWORD got = 0;  // Wine leaves it as it was when nothing is waiting
  if (!::ReadFile(handle_.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    FailWithSystemError(::GetLastError(), true);
  }
  return got;
}

// Looked at once a millisecond: a blocking wait with a time-out would need overlapped I/O on the
// handle, for a wait that only early reply waits use. The system clock's high-resolution timer
// keeps each look on time, where Sleep(1) may take a whole 15.6 ms timer tick.
bool SerialControlWin32::AwaitDeviceInput(std::chrono::microseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  SystemClock clock;
  for (;;) {
    if (DeviceBytesWaiting() > 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    clock.SleepUntil(std::min(deadline, now + 1ms));
  }
}

std::unique_ptr<SerialControl> MakeNativeSerialControl(const std::filesystem::path&, Clock& clock,
                                                       std::ostream*) {
  return std::make_unique<SerialControlWin32>(clock);
}

std::string NativePortDevice(int port, const std::filesystem::path&) {
  return Narrow(PortDeviceName(port));
}

void ListNativePorts(std::ostream& out, const std::filesystem::path&) {
  out << "COMn is the system's serial port \\\\.\\COMn: Windows numbers USB serial ports "
         "itself (Device Manager shows them).\n";
}

}  // namespace cardwedge
