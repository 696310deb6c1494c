/*
 * Drives the POSIX serial control against pseudo-terminals and checks what an operator or another
 * program would see. In the fixture tests a control opens COM3, whose link leads to the simulated
 * reader's terminal; its effects are then read back through a second descriptor on the same
 * device, or as the text of the error raised. Because that second look shares the terminal, the
 * order of opening, closing and looking matters in each test. The last two tests need no terminal
 * and check the termios mapping and the port lookup by value.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "port_meaning.h"
#include "request_frame.h"
#include "simulated_port.h"

namespace cardwedge {
namespace {

// A port held by another control of this very process: the operator is told which program.
std::string BusyInThisProcess() {
  std::string program;
  // The kernel ends the name with a newline, which getline drops, so the text can be joined into
  // the message as it is.
  std::getline(std::ifstream("/proc/self/comm"), program);
  return "device busy: held by your program " + program + " (process " +
         std::to_string(::getpid()) + ")";
}

using namespace std::chrono_literals;
using testing::SimulatedPortTest;

// A second look at the terminal, from outside the control under test.
UniqueFd OpenTerminal(const std::filesystem::path& device) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_NONBLOCK keeps
  // the open from waiting for a carrier.
  UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
  if (!fd.Valid()) throw std::runtime_error("cannot open " + device.string());
  return fd;
}

termios TerminalSettings(const std::filesystem::path& device) {
  // Line settings belong to the terminal, not to a descriptor, so a fresh open shows what the
  // control has set.
  UniqueFd fd = OpenTerminal(device);
  termios tty{};
  ::tcgetattr(fd.Get(), &tty);
  return tty;
}

// Only SerialError is turned into text; an exception outside that type passes through and fails
// the calling test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const SerialError& error) {
    return error.what();
  }
  return "(no error)";
}

using PosixSerialControlTest = SimulatedPortTest;

TEST_F(PosixSerialControlTest, ConfiguredPort_IsRaw8N1At9600_AndSettingsPersistAcrossReopen) {
  ConfigurePort(serial, 3, 8);
  serial.SetPortOpen(false);
  termios tty = TerminalSettings(reader.DevicePath());
  EXPECT_EQ(::cfgetispeed(&tty), B9600);
  EXPECT_EQ(::cfgetospeed(&tty), B9600);
  // CSIZE is a field of several bits, so the whole field is compared rather than one flag tested.
  EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tty.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // ICANON would hold replies back until a line end, ECHO would send them back to the reader, and
  // ISIG would turn bytes such as 0x03 into signals.
  EXPECT_EQ(tty.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // Each of these would damage binary data: IXON swallows 0x11 and 0x13, ICRNL turns 0x0D into
  // 0x0A, ISTRIP clears the top bit.
  EXPECT_EQ(tty.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tty.c_oflag & OPOST, 0u);

  // New settings put while closed; the next open, with no other put, uses them and the same port.
  // (A pseudo-terminal always keeps 8 bits without parity, so speed and stop bits tell here.)
  serial.SetSettings("4800,e,7,2");
  serial.SetPortOpen(true);
  serial.SetPortOpen(false);
  tty = TerminalSettings(reader.DevicePath());
  EXPECT_EQ(::cfgetispeed(&tty), B4800);
  EXPECT_EQ(tty.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
}

TEST_F(PosixSerialControlTest, Refusals_RaiseNamingPortDeviceAndCause) {
  // The target is never created, so the link dangles like that of a device pulled out.
  std::filesystem::create_symlink(dir.Path() / "unplugged", PortLink(4));
  std::ofstream(dir.Path() / "plain-file") << "not a terminal";
  std::filesystem::create_symlink(dir.Path() / "plain-file", PortLink(5));
  // A second control in this process can stand for another program because flock locks belong to
  // the open file, not to the process. It must hold COM3 before the table runs.
  SerialControlPosix otherProgram(dir.Path(), clock);
  otherProgram.SetCommPort(3);
  otherProgram.SetPortOpen(true);

  const std::string com3 = "COM3 (" + PortLink(3).string() + ")";
  struct Refusal {
    std::function<void()> action;
    std::string message;
  };
  // The rows run in order on one control. The busy row leaves COM3 selected but closed, which the
  // later rows rely on: their messages name COM3, even after COM0 was refused, and the last two
  // need a closed port.
  const Refusal refusals[] = {
      {[&] { ConfigurePort(serial, 4, 8); }, "COM4 (" + PortLink(4).string() + "): no such device"},
      {[&] { ConfigurePort(serial, 5, 8); },
       "COM5 (" + PortLink(5).string() + "): not a serial device"},
      {[&] { ConfigurePort(serial, 3, 8); }, com3 + ": " + BusyInThisProcess()},
      {[&] { serial.SetCommPort(0); }, "COM0: invalid port number"},
      {[&] { serial.SetSettings("9600,N,8"); },
       com3 + ": invalid settings \"9600,N,8\": expected speed,parity,data bits,stop bits"},
      {[&] { serial.SetSettings("12345,N,8,1"); }, com3 + ": speed 12345 is not supported"},
      {[&] { serial.InBufferCount(); }, com3 + ": counting received bytes needs an open port"},
      {[&] { serial.Output(std::vector<std::uint8_t>{0x3C}); },
       com3 + ": sending needs an open port"},
  };
  serial.SetCommPort(3);
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(ErrorOf(refusal.action), refusal.message);
  }
  // A refused open leaves the port closed, and the port opens once it is free.
  otherProgram.SetPortOpen(false);
  EXPECT_NO_THROW(ConfigurePort(serial, 3, 8));
  // ConfigurePort has left the port open, so a second open is refused.
  EXPECT_EQ(ErrorOf([&] { serial.SetPortOpen(true); }), com3 + ": port is already open");
}

TEST_F(PosixSerialControlTest, ReplyArrivingAfterClose_IsGoneAtTheNextOpen) {
  reader.Lay(testing::SampleCard("goods-receipt.card"));
  ConfigurePort(serial, 3, 8);
  serial.Output(BuildRequestFrame(ReaderCommand::kCardSerial, std::vector<std::uint8_t>{0, 0}));
  serial.SetPortOpen(false);

  // FIONREAD only counts the waiting bytes; they stay queued for the reopen below to deal with.
  UniqueFd outside = OpenTerminal(reader.DevicePath());
  int queued = 0;
  for (int wait = 0; wait < 500 && queued < 9; ++wait) {
    std::this_thread::sleep_for(1ms);
    ::ioctl(outside.Get(), FIONREAD, &queued);
  }
  // Without a reply known to be waiting, the zero count after the reopen would prove nothing.
  ASSERT_EQ(queued, 9) << "the reply never reached the terminal";
  outside.Reset();

  serial.SetPortOpen(true);
  EXPECT_EQ(serial.InBufferCount(), 0);
  serial.SetPortOpen(false);
}

TEST_F(PosixSerialControlTest, Close_ClearsTheExclusiveFlag) {
  ConfigurePort(serial, 3, 8);
  serial.SetPortOpen(false);
  UniqueFd outside = OpenTerminal(reader.DevicePath());
  // Starts at neither 0 nor 1, so a value the call did not write cannot pass for a cleared flag.
  int exclusive = -1;
  ASSERT_EQ(::ioctl(outside.Get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

// Its flag would outlive a program killed while it holds the port, for as long as the simulator
// keeps its end open; flock, gone with the program, keeps our own programs apart.
TEST_F(PosixSerialControlTest, PseudoTerminal_OpenWithoutTheExclusiveFlag_OthersOfOursStillBusy) {
  ConfigurePort(serial, 3, 8);
  // This open succeeds although the control holds the port, since flock is advisory and does not
  // stop an open.
  UniqueFd outside = OpenTerminal(reader.DevicePath());
  int exclusive = -1;
  ASSERT_EQ(::ioctl(outside.Get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);

  SerialControlPosix otherProgram(dir.Path(), clock);
  EXPECT_EQ(ErrorOf([&] { ConfigurePort(otherProgram, 3, 8); }),
            "COM3 (" + PortLink(3).string() + "): " + BusyInThisProcess());
}

TEST_F(PosixSerialControlTest, DeviceVanishing_RaisesAClearErrorAndNothingHangs) {
  ConfigurePort(serial, 3, 8);
  reader.Vanish();
  const std::string whileOpen = ErrorOf([&] {
    // Several sends give the loss time to show; the first one that raises ends the loop.
    for (int i = 0; i < 8; ++i) serial.Output(std::vector<std::uint8_t>{0x3C});
  });
  EXPECT_EQ(whileOpen, "COM3 (" + PortLink(3).string() + "): device vanished (input/output error)");
  // The answer is not "port is already open", so the failed send has also left the control closed.
  EXPECT_EQ(ErrorOf([&] { serial.SetPortOpen(true); }),
            "COM3 (" + PortLink(3).string() + "): no such device");
}

TEST(SerialControlPosix, DeviceTakingNoMoreBytes_WriteRaisesInsteadOfHanging) {
  testing::TempDir dir;
  testing::SilentTerminal unread;
  std::filesystem::create_directories(dir.Path() / "dosdevices");
  std::filesystem::create_symlink(unread.DevicePath(), dir.Path() / "dosdevices" / "com3");

  SystemClock clock;
  SerialControlPosix serial(dir.Path(), clock);
  ConfigurePort(serial, 3, 8);
  const std::string error = ErrorOf([&] {
    const std::vector<std::uint8_t> bytes(4096, 0x55);
    // Up to 1,000 x 4,096 = 4,096,000 bytes, far beyond what a terminal queues, so a send must get
    // stuck before the loop ends.
    for (int i = 0; i < 1'000; ++i) serial.Output(bytes);  // nobody reads the other end
  });
  EXPECT_TRUE(error.ends_with("write timed out: the device takes no more bytes")) << error;
}

TEST_F(PosixSerialControlTest, DeviceVanishingMidExchange_ReaderOperationRaises) {
  reader.Lay(testing::SampleCard("goods-receipt.card"));
  reader.SetFaults({.vanishAfterFrames = 1});
  const std::string error = ErrorOf([&] { AccessSector(link, 3, 0, 0); });
  EXPECT_TRUE(error.starts_with("COM3 (")) << error;
  // A single frame shows that nothing more reached the reader after it vanished.
  EXPECT_EQ(reader.Frames().size(), 1u);
}

// A pseudo-terminal ignores data bits and parity, so the mapping to termios is checked as such.
TEST(RawTermios, MapsFramingFlagByFlag) {
  struct FramingCase {
    const char* settings;
    tcflag_t expectedFraming;
    speed_t speed;
  };
  // CMSPAR makes parity a constant bit: with PARODD it is mark (M), without it space (S). Termios
  // has no flag for 1.5 stop bits, so that case expects CSTOPB, as for 2.
  const FramingCase cases[] = {
      {"9600,N,8,1", CS8, B9600},
      {"4800,E,7,2", CS7 | PARENB | CSTOPB, B4800},
      {"115200,O,8,1", CS8 | PARENB | PARODD, B115200},
      {"1200,M,6,1", CS6 | PARENB | PARODD | CMSPAR, B1200},
      {"300,S,5,1.5", CS5 | PARENB | CMSPAR | CSTOPB, B300},
  };
  // Starts with the unwanted flags set, so the mapping must clear as well as set: "9600,N,8,1" has
  // to turn CS7 | PARENB | CRTSCTS into CS8 alone.
  termios cooked{};
  cooked.c_lflag = ICANON | ECHO | ISIG;
  cooked.c_iflag = ICRNL | IXON;
  cooked.c_oflag = OPOST;
  cooked.c_cflag = CS7 | PARENB | CRTSCTS;
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.settings);
    const termios tty = RawTermios(cooked, ParseSerialSettings(c.settings));
    EXPECT_EQ(tty.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS),
              c.expectedFraming);
    // CLOCAL ignores the modem control lines, and without CREAD no byte would be received.
    EXPECT_EQ(tty.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tty.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tty.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(tty.c_oflag & OPOST, 0u);
    EXPECT_EQ(::cfgetospeed(&tty), c.speed);
  }
}

// What COMn means, in order: the administrator's dosdevices entry (a dangling one too, and before
// a USB number), the USB number's /dev/serial link (one leading elsewhere is named, not followed),
// the machine's own ttyS.
TEST(ResolvePort, AdministratorThenUsbNumberThenTtyS) {
  using Source = PortMeaning::Source;
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const fs::path dosdevices = dir.Path() / "dosdevices";
  const fs::path usbports = dir.Path() / "usbports";
  fs::create_directories(dosdevices);
  fs::create_directories(usbports);
  const fs::path byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
  // COM3 is in both folders, so its case shows which one wins; the expected device is the entry
  // itself, not its target.
  fs::create_symlink("/dev/ttyUSB0", dosdevices / "com3");
  fs::create_symlink(byId, usbports / "com3");
  fs::create_symlink(byId, usbports / "com4");
  fs::create_symlink("/etc/shadow", usbports / "com5");
  // Begins like a proper link but climbs out: three steps up from /dev/serial/by-id reach the
  // root, giving /etc/shadow. Comparing the prefix alone would accept it.
  fs::create_symlink("/dev/serial/by-id/../../../etc/shadow", usbports / "com6");

  struct Case {
    int port;
    fs::path programDirectory;
    PortMeaning expected;
  };
  // Built-in names count from zero, so COM7 is ttyS6 and COM1 is ttyS0. A program directory that
  // does not exist counts as having no entries and raises nothing.
  const Case cases[] = {
      {3, dir.Path(), {Source::kAdministrator, dosdevices / "com3", dosdevices / "com3"}},
      {4, dir.Path(), {Source::kAutomatic, usbports / "com4", byId}},
      {5, dir.Path(), {Source::kAutomatic, usbports / "com5", usbports / "com5", false}},
      {6, dir.Path(), {Source::kAutomatic, usbports / "com6", usbports / "com6", false}},
      {7, dir.Path(), {Source::kBuiltIn, "/dev/ttyS6", "/dev/ttyS6"}},
      {1, dir.Path() / "missing", {Source::kBuiltIn, "/dev/ttyS0", "/dev/ttyS0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("COM" + std::to_string(c.port));
    const PortMeaning meaning = ResolvePort(c.port, c.programDirectory);
    EXPECT_EQ(meaning.source, c.expected.source);
    EXPECT_EQ(meaning.entry, c.expected.entry);
    EXPECT_EQ(meaning.device, c.expected.device);
    EXPECT_EQ(meaning.followed, c.expected.followed);
  }
}

}  // namespace
}  // namespace cardwedge
