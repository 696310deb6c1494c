#include "serial_control_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "diagnostic_line.h"
#include "native_serial_control.h"
#include "port_meaning.h"
#include "port_trouble.h"
#include "usb_port_numbers.h"
#include "usb_serial_ports.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

// A byte at 9600 baud takes about 1 ms; a frame is at most 17 bytes. A device that takes this long
// to accept one byte, or to send what we wrote before a close, is not going to.
constexpr auto kWriteBound = 1000ms;
constexpr auto kDrainBound = 200ms;
// What a driver or adapter may add to the time the line needs for our bytes.
constexpr auto kDrainMargin = 5ms;

// Linux device majors of pseudo-terminal slaves: the Unix 98 ones (/dev/pts/N) and the old BSD
// ones (/dev/ttyp0 …).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;
constexpr unsigned kBsdPtySlaveMajor = 3;

// USB-serial bridges hold received bytes back until their buffer fills or a timer runs out
// (FTDI's latency timer: 16 ms in some kernels), which eats into the fixed reply wait and delays
// every early reply. The kernel's low-latency mode, which any user may ask for, makes ftdi_sio
// hand bytes on within 1 ms. A port or driver that refuses it is no error: it gets the waits as
// they are.
void AskForLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  [[maybe_unused]] const int refused = ::ioctl(fd, TIOCSSERIAL, &serial);
}

bool IsPseudoTerminal(int fd) {
  struct stat status = {};
  if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  const unsigned deviceMajor = major(status.st_rdev);
  return deviceMajor == kBsdPtySlaveMajor ||
         (deviceMajor >= kFirstPtySlaveMajor && deviceMajor <= kLastPtySlaveMajor);
}

}  // namespace

speed_t SpeedConstant(int baud) {
  switch (baud) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B0;
  }
}

namespace {

std::string DescribeErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return "no such device";
    case EBUSY:
    case EWOULDBLOCK:
      return "device busy";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOTTY:
      return "not a serial device";
    case EIO:
      return "device vanished (input/output error)";
    default:
      return std::strerror(error);
  }
}

}  // namespace

SerialControlPosix::SerialControlPosix(std::filesystem::path programDirectory, Clock& clock,
                                       std::ostream* diagnostics)
    : DeviceSerialControl(clock),
      programDirectory_(std::move(programDirectory)),
      diagnostics_(diagnostics) {}

SerialControlPosix::~SerialControlPosix() {
  if (IsOpen()) CloseDevice();
}

bool SerialControlPosix::IsOpen() const {
  return fd_.Valid();
}

std::string SerialControlPosix::DeviceName() const {
  const std::filesystem::path device =
      fd_.Valid() ? devicePath_ : ResolvePort(CommPort(), programDirectory_).device;
  return device.string();
}

void SerialControlPosix::FailWithErrno(int error, bool deviceIsOpen) {
  if (deviceIsOpen) DropDeviceAndFail(DescribeErrno(error));
  Fail(DescribeErrno(error));
}

void SerialControlPosix::CheckSettings(const SerialSettings& settings) const {
  if (SpeedConstant(settings.baud) == B0) {
    throw SettingsTextError("speed " + std::to_string(settings.baud) + " is not supported");
  }
}

void SerialControlPosix::EmptyDeviceTransmitSide() {
  if (::tcflush(fd_.Get(), TCOFLUSH) != 0) FailWithErrno(errno, true);
}

// COMn as ResolvePort means it. Where it means the machine's own /dev/ttyS<n-1> and that is
// missing or a placeholder without a UART (Debian's kernels make ttyS0 to ttyS3 either way), a USB
// serial port plugged in since the last look may be what COMn should mean: numbers are given then,
// and only then, never per exchange.
UniqueFd SerialControlPosix::OpenMappedDevice() {
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (bool numbersGiven = false;; numbersGiven = true) {
    const PortMeaning meaning = ResolvePort(CommPort(), programDirectory_);
    devicePath_ = meaning.device;
    if (!meaning.followed) Fail("leads outside /dev/serial/, so it is not followed");
    UniqueFd fd(::open(devicePath_.c_str(), kFlags));
    const int openError = errno;
    const bool nothingThere = !fd.Valid() && (openError == ENOENT || openError == EIO ||
                                              openError == ENXIO || openError == ENODEV);
    if (meaning.source != PortMeaning::Source::kBuiltIn || !nothingThere || numbersGiven) {
      errno = openError;
      return fd;
    }
    const UsbPortNumbering numbering = GiveUsbPortNumbers(programDirectory_);
    // Said once a run: the numbers hold, but a restart may hand them out anew.
    if (!numbering.notKept.empty() && !toldNotKept_ && diagnostics_ != nullptr) {
      WriteDiagnosticLine(*diagnostics_, numbering.notKept);
      toldNotKept_ = true;
    }
    if (ResolvePort(CommPort(), programDirectory_).source == PortMeaning::Source::kBuiltIn) {
      errno = openError;
      return fd;
    }
  }
}

// What an operator can do about it: join the device's group, close the program that holds it,
// plug the reader in.
void SerialControlPosix::FailToOpen(int error) const {
  std::error_code ignored;
  const std::filesystem::path device = std::filesystem::weakly_canonical(devicePath_, ignored);
  switch (error) {
    case EACCES:
    case EPERM:
      Fail(ExplainPermissionDenied(ReadAccessFacts(device), device));
    case EBUSY:
    case EWOULDBLOCK:
      Fail(ExplainBusy(OwnProgramsHolding(device)));
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
      if (devicePath_.parent_path().parent_path() == "/dev/serial") {
        Fail(ExplainNotPluggedIn(devicePath_));
      }
      // Nothing behind the machine's own port (a placeholder answers EIO): perhaps the reader's
      // bridge is plugged in but taken over.
      if (devicePath_.parent_path() == "/dev" &&
          devicePath_.filename().string().starts_with("ttyS")) {
        const std::string bridges = DescribeTakenOverBridges(FindTakenOverBridges("/"));
        Fail(bridges.empty() ? "no such device" : "no such device; " + bridges);
      }
      break;
    default:
      break;
  }
  Fail(DescribeErrno(error));
}

void SerialControlPosix::OpenDevice() {
  UniqueFd fd = OpenMappedDevice();
  if (!fd.Valid()) FailToOpen(errno);

  // Two locks, because each misses someone: flock is honoured by other programs that lock serial
  // ports (and by root), TIOCEXCL also keeps out programs that do not lock at all. Not TIOCEXCL
  // on a pseudo-terminal (a simulator, a socat bridge, a network serial server): its flag stays
  // while the other end is open, so a program killed before its close would leave the port busy
  // for all but root until that end goes. A device's flag goes at its last close, a killed
  // program's too; flock, dropped by the kernel at any exit, keeps our programs apart either way.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    fd.Reset();  // not ours to name among those that hold it
    FailToOpen(error);
  }
  const bool exclusive = !IsPseudoTerminal(fd.Get());
  if (exclusive && ::ioctl(fd.Get(), TIOCEXCL) != 0) FailWithErrno(errno, false);
  if (exclusive) AskForLowLatency(fd.Get());

  fd_ = std::move(fd);
  exclusive_ = exclusive;
  // The receive side is emptied after this, the transmit side is left alone: on a
  // pseudo-terminal a flush there drops requests the reader has not read yet.
}

void SerialControlPosix::EmptyDeviceReceiveSide() {
  if (::tcflush(fd_.Get(), TCIFLUSH) != 0) FailWithErrno(errno, true);
}

termios RawTermios(termios tty, const SerialSettings& settings) {
  // A raw channel: no line editing, no echo, no signals, no translation of CR or NL, no flow
  // control, and reads that return at once with whatever is there.
  tty.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
  tty.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tty.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tty.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tty.c_cflag |= CLOCAL | CREAD;
  tty.c_cc[VMIN] = 0;
  tty.c_cc[VTIME] = 0;

  static constexpr tcflag_t kDataBits[] = {CS5, CS5, CS6, CS7, CS8};  // index: bits - 4
  tty.c_cflag |= kDataBits[settings.dataBits - 4];
  switch (settings.parity) {
    case SerialSettings::Parity::kNone:
      break;
    case SerialSettings::Parity::kOdd:
      tty.c_cflag |= PARENB | PARODD;
      break;
    case SerialSettings::Parity::kEven:
      tty.c_cflag |= PARENB;
      break;
    case SerialSettings::Parity::kMark:
      tty.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case SerialSettings::Parity::kSpace:
      tty.c_cflag |= PARENB | CMSPAR;
      break;
  }
  if (settings.parity != SerialSettings::Parity::kNone) tty.c_iflag |= INPCK;
  // termios has no 1.5 stop bits; the hardware uses 1.5 with 5 data bits when asked for two.
  if (settings.stopBits != SerialSettings::StopBits::kOne) tty.c_cflag |= CSTOPB;

  const speed_t speed = SpeedConstant(settings.baud);
  ::cfsetispeed(&tty, speed);
  ::cfsetospeed(&tty, speed);
  return tty;
}

void SerialControlPosix::ApplySettings(const SerialSettings& settings) {
  termios current{};
  if (::tcgetattr(fd_.Get(), &current) != 0) FailWithErrno(errno, true);
  termios wanted = RawTermios(current, settings);
  // The terminal keeps its settings between our opens; most opens find them in place already.
  if (std::memcmp(&wanted, &current, sizeof wanted) == 0) return;
  if (::tcsetattr(fd_.Get(), TCSANOW, &wanted) != 0) FailWithErrno(errno, true);
}

// Lets what we wrote leave before the close, so nothing of ours is still queued when the port is
// opened again. Nothing holds bytes back on a raw line without flow control, so once the line
// has had the time to carry them (as after every reply wait) there is nothing to ask. Bounded: a
// device that stopped taking bytes does not hold the program.
void SerialControlPosix::CloseDevice() {
  if (TheClock().Now() >= OutputOnTheLineUntil() + kDrainMargin) {
    DropDevice();
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kDrainBound;
  int queued = 0;
  while (::ioctl(fd_.Get(), TIOCOUTQ, &queued) == 0 && queued > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  DropDevice();
}

void SerialControlPosix::DropDevice() {
  // The exclusive flag belongs to the terminal, not to our descriptor: where another process
  // still holds the device open it would outlive the close and lock everyone but root out of the
  // next open.
  if (exclusive_) ::ioctl(fd_.Get(), TIOCNXCL);
  exclusive_ = false;
  fd_.Reset();
}

bool SerialControlPosix::WriteAll(std::span<const std::uint8_t> bytes) {
  auto deadline = std::chrono::steady_clock::now() + kWriteBound;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      deadline = std::chrono::steady_clock::now() + kWriteBound;
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) FailWithErrno(errno, true);

    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd ready{fd_.Get(), POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      FailWithErrno(errno, true);
    }
    if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) FailWithErrno(EIO, true);
  }
  return true;
}

int SerialControlPosix::DeviceBytesWaiting() {
  int waiting = 0;
  if (::ioctl(fd_.Get(), FIONREAD, &waiting) != 0) FailWithErrno(errno, true);
  return waiting;
}

std::size_t SerialControlPosix::ReadWaiting(std::span<std::uint8_t> buffer) {
  ssize_t got = 0;
  do {
    got = ::read(fd_.Get(), buffer.data(), buffer.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno != EAGAIN) FailWithErrno(errno, true);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool SerialControlPosix::AwaitDeviceInput(std::chrono::microseconds timeout) {
  if (timeout <= 0us) return false;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec limit{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(timeout - seconds).count())};
  pollfd ready{fd_.Get(), POLLIN, 0};
  const int result = ::ppoll(&ready, 1, &limit, nullptr);
  if (result < 0) {
    if (errno == EINTR) return true;  // looked at again by the caller
    FailWithErrno(errno, true);
  }
  // A hang-up with nothing left to read: the device has gone (on a terminal whose other end
  // closed, reading would say so too).
  if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(ready.revents & POLLIN)) {
    FailWithErrno(EIO, true);
  }
  return result > 0;
}

std::unique_ptr<SerialControl> MakeNativeSerialControl(
    const std::filesystem::path& programDirectory, Clock& clock, std::ostream* diagnostics) {
  return std::make_unique<SerialControlPosix>(programDirectory, clock, diagnostics);
}

}  // namespace cardwedge
