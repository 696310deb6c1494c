#include "serial_port_win32.h"

#include <chrono>
#include <memory>

#include "native_serial_control.h"
#include "wide_text_win32.h"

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

Win32SerialControl::~Win32SerialControl() {
  if (handle_.Valid()) Close();
}

std::string Win32SerialControl::Describe() const {
  return PortName(port_) + " (" + Narrow(PortDeviceName(port_)) + ")";
}

void Win32SerialControl::Fail(const std::string& cause) const {
  throw SerialError(Describe() + ": " + cause);
}

// A failure on an open handle means the device is no use any more: drop it, so the next open
// starts afresh, and report the cause.
void Win32SerialControl::FailWithSystemError(DWORD error, bool deviceIsOpen) {
  const std::string message = Describe() + ": " + DescribeSystemError(error);
  if (deviceIsOpen) DropDevice();
  throw SerialError(message);
}

void Win32SerialControl::RequireOpen(const char* what) const {
  if (!handle_.Valid()) Fail(std::string(what) + " needs an open port");
}

void Win32SerialControl::RequireClosed(const char* what) const {
  if (handle_.Valid()) Fail(std::string(what) + " cannot change while the port is open");
}

void Win32SerialControl::SetCommPort(int port) {
  RequireClosed("the port number");
  if (port < 1 || port > 255) throw SerialError(PortName(port) + ": invalid port number");
  port_ = port;
}

void Win32SerialControl::SetSettings(std::string_view settings) {
  // Parsed here rather than by BuildCommDCB, so that both platforms take and refuse the same texts
  // with the same messages; the driver still has its say on the speed when the port opens.
  try {
    settings_ = ParseSerialSettings(settings);
  } catch (const SettingsTextError& error) {
    Fail(error.what());
  }
  if (handle_.Valid()) ApplySettings();
}

void Win32SerialControl::SetInputLen(int bytes) {
  if (bytes < 0) Fail("invalid input length");
  inputLen_ = bytes;
}

void Win32SerialControl::SetInputMode(InputMode mode) {
  inputMode_ = mode;
}

void Win32SerialControl::SetInBufferSize(int bytes) {
  RequireClosed("the receive buffer size");
  if (bytes <= 0) Fail("invalid receive buffer size");
  inBufferSize_ = bytes;
}

void Win32SerialControl::SetOutBufferSize(int bytes) {
  RequireClosed("the transmit buffer size");
  if (bytes <= 0) Fail("invalid transmit buffer size");
  outBufferSize_ = bytes;
}

void Win32SerialControl::SetRThreshold(int bytes) {
  if (bytes < 0) Fail("invalid receive threshold");
  receiveThreshold_ = bytes;
}

void Win32SerialControl::SetInBufferCount(int count) {
  if (count != 0) Fail("the receive buffer can only be emptied");
  // A closed port has nothing buffered: every open starts empty.
  if (handle_.Valid()) EmptyReceiveSide();
}

void Win32SerialControl::SetOutBufferCount(int count) {
  if (count != 0) Fail("the transmit buffer can only be emptied");
  if (handle_.Valid() && !::PurgeComm(handle_.Get(), PURGE_TXCLEAR | PURGE_TXABORT)) {
    FailWithSystemError(::GetLastError(), true);
  }
}

void Win32SerialControl::SetPortOpen(bool open) {
  if (open == handle_.Valid()) {
    if (open) Fail("port is already open");
    return;
  }
  if (open) {
    Open();
  } else {
    Close();
  }
}

void Win32SerialControl::Open() {
  // Share mode 0: nobody else opens the port while we hold it.
  UniqueHandle handle(::CreateFileW(PortDeviceName(port_).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) FailWithSystemError(::GetLastError(), false);
  handle_ = std::move(handle);

  // The sizes are a request the driver may round or ignore; drivers that keep fixed queues refuse
  // it, and the port works the same.
  ::SetupComm(handle_.Get(), static_cast<DWORD>(inBufferSize_), static_cast<DWORD>(outBufferSize_));
  ApplySettings();
  // Reads return at once with what is there, as the control is polled; writes give up after a
  // bound instead of hanging on a device that takes nothing.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.WriteTotalTimeoutConstant = kWriteBoundMs;
  if (!::SetCommTimeouts(handle_.Get(), &timeouts)) FailWithSystemError(::GetLastError(), true);
  // Reply bytes of an earlier exchange that arrived after its close are still queued on the
  // device; the next reply is judged by its exact size, so they must go. The transmit side is
  // left alone: on a pseudo-terminal under Wine a purge there drops requests the reader has not
  // read yet.
  EmptyReceiveSide();
}

void Win32SerialControl::EmptyReceiveSide() {
  received_.clear();
  receivedFront_ = 0;
  if (!::PurgeComm(handle_.Get(), PURGE_RXCLEAR | PURGE_RXABORT)) {
    FailWithSystemError(::GetLastError(), true);
  }
}

void Win32SerialControl::ApplySettings() {
  DCB current{};
  current.DCBlength = sizeof current;
  if (!::GetCommState(handle_.Get(), &current)) FailWithSystemError(::GetLastError(), true);
  DCB wanted = ReaderDcb(current, settings_);
  if (!::SetCommState(handle_.Get(), &wanted)) FailWithSystemError(::GetLastError(), true);
}

COMSTAT Win32SerialControl::Status() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(handle_.Get(), &errors, &status)) {
    FailWithSystemError(::GetLastError(), true);
  }
  return status;
}

// Lets what we wrote leave before the close, so nothing of ours is still queued when the port is
// opened again. Polled and bounded rather than FlushFileBuffers, which some drivers never finish
// while the other end takes nothing.
void Win32SerialControl::WaitUntilSent() {
  const auto deadline = std::chrono::steady_clock::now() + kDrainBound;
  DWORD errors = 0;
  COMSTAT status{};
  while (::ClearCommError(handle_.Get(), &errors, &status) && status.cbOutQue > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    ::Sleep(1);
  }
}

void Win32SerialControl::Close() {
  WaitUntilSent();
  DropDevice();
}

void Win32SerialControl::DropDevice() {
  handle_.Reset();
  received_.clear();
  receivedFront_ = 0;
}

void Win32SerialControl::Output(std::uint8_t byte) {
  RequireOpen("sending");
  DWORD written = 0;
  if (!::WriteFile(handle_.Get(), &byte, 1, &written, nullptr)) {
    FailWithSystemError(::GetLastError(), true);
  }
  if (written != 1) {
    const std::string message = Describe() + ": write timed out: the device takes no more bytes";
    DropDevice();
    throw SerialError(message);
  }
}

int Win32SerialControl::InBufferCount() {
  RequireOpen("counting received bytes");
  return static_cast<int>(Status().cbInQue) + static_cast<int>(received_.size() - receivedFront_);
}

// Bytes are handed out one at a time but fetched from the device all at once, as the control
// buffers them by itself: one system call per reply instead of one per byte.
std::uint8_t Win32SerialControl::Input() {
  RequireOpen("receiving");
  if (receivedFront_ == received_.size()) {
    received_.resize(static_cast<std::size_t>(inBufferSize_));
    receivedFront_ = 0;
    DWORD got = 0;  // Wine leaves it as it was when nothing is waiting
    const BOOL read = ::ReadFile(handle_.Get(), received_.data(),
                                 static_cast<DWORD>(received_.size()), &got, nullptr);
    const DWORD error = ::GetLastError();
    received_.resize(read ? got : 0);
    if (!read) FailWithSystemError(error, true);
    if (got == 0) Fail("no byte waiting");
  }
  return received_[receivedFront_++];
}

std::unique_ptr<SerialControl> MakeNativeSerialControl(const std::filesystem::path&) {
  return std::make_unique<Win32SerialControl>();
}

}  // namespace cardwedge
