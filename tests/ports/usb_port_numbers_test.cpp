// COM numbers for USB serial ports, given and kept as Windows gives them, against small fake
// sys/ and dev/ trees: the rules in one table of plug-ins, moves and replugs, then the folder's
// odd cases, and two programs giving numbers at once.
#include "usb_port_numbers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "fake_system.h"
#include "port_listing.h"
#include "port_meaning.h"
#include "temp_dir.h"

namespace cardwedge {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystem;
using testing::TempDir;
using Legacy = FakeSystem::Legacy;

// Each device's number by its tty name, as GiveUsbPortNumbers gave them.
std::map<std::string, int> NumbersOf(const UsbPortNumbering& numbering) {
  std::map<std::string, int> numbers;
  for (const auto& [port, device] : numbering.numbered) numbers[device.tty] = port;
  return numbers;
}

class UsbPortNumbersTest : public ::testing::Test {
 protected:
  std::map<std::string, int> Give() {
    numbering = GiveUsbPortNumbers(program.Path(), system.Root());
    return NumbersOf(numbering);
  }
  std::string LinkOf(int port) {
    std::error_code error;
    return fs::read_symlink(UsbPortLinkPath(port, program.Path()), error).string();
  }

  FakeSystem system;
  TempDir program;  // the program's folder, where dosdevices/ and usbports/ are
  UsbPortNumbering numbering;
};

TEST_F(UsbPortNumbersTest, FirstDeviceGetsCom3_ItsByIdLinkWhereItHasItsOwnSerial) {
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1B2C3"});
  EXPECT_EQ(Give(), (std::map<std::string, int>{{"ttyUSB0", 3}}));
  EXPECT_EQ(LinkOf(3), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
  EXPECT_TRUE(numbering.notKept.empty());
  // The link is the table: the program opens the device through it at every exchange.
  EXPECT_EQ(ResolvePort(3, program.Path()).device,
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
}

// One row a step of the same machine's life: what is plugged or pulled, and every number after.
TEST_F(UsbPortNumbersTest, NumbersFollowSerialsAndStayWithSocketsAcrossReplugs) {
  struct Step {
    const char* what;
    std::function<void(FakeSystem&)> change;
    std::map<std::string, int> numbers;
  };
  const Step steps[] = {
      {"a reader with a serial number, and a CH340 without",
       [](FakeSystem& s) {
         s.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1B2C3"});
         s.Plug({.tty = "ttyUSB1", .socket = "1-3", .serial = ""});
       },
       {{"ttyUSB0", 3}, {"ttyUSB1", 4}}},
      {"both pulled and plugged back the other way round: the serial follows, the socket stays",
       [](FakeSystem& s) {
         s.Unplug("ttyUSB0");
         s.Unplug("ttyUSB1");
         s.Plug({.tty = "ttyUSB0", .socket = "1-3", .serial = ""});
         s.Plug({.tty = "ttyUSB1", .socket = "1-4", .serial = "A1B2C3"});
       },
       {{"ttyUSB0", 4}, {"ttyUSB1", 3}}},
      {"the CH340 back in its socket as a new ttyUSB index",
       [](FakeSystem& s) {
         s.Unplug("ttyUSB0");
         s.Plug({.tty = "ttyUSB2", .socket = "1-3", .serial = ""});
       },
       {{"ttyUSB1", 3}, {"ttyUSB2", 4}}},
      {"the CH340 in another socket: a new number, the old one kept for its socket",
       [](FakeSystem& s) {
         s.Unplug("ttyUSB2");
         s.Plug({.tty = "ttyUSB0", .socket = "1-5", .serial = ""});
       },
       {{"ttyUSB1", 3}, {"ttyUSB0", 5}}},
      {"a two-port chip: two numbers",
       [](FakeSystem& s) {
         s.Plug({.tty = "ttyUSB2", .socket = "1-6", .serial = "FT2232X", .interface = 0});
         s.Plug({.tty = "ttyUSB3", .socket = "1-6", .serial = "FT2232X", .interface = 1});
       },
       {{"ttyUSB0", 5}, {"ttyUSB1", 3}, {"ttyUSB2", 6}, {"ttyUSB3", 7}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(system);
    EXPECT_EQ(Give(), step.numbers);
    EXPECT_TRUE(numbering.unnumbered.empty());
  }
}

// Cheap chips all report the same serial number: it names neither, their sockets do.
TEST_F(UsbPortNumbersTest, SharedSerialNumber_KnownBySocket) {
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "0001"});
  system.Plug({.tty = "ttyUSB1", .socket = "1-3", .serial = "0001"});
  EXPECT_EQ(Give(), (std::map<std::string, int>{{"ttyUSB0", 3}, {"ttyUSB1", 4}}));
  EXPECT_EQ(LinkOf(3), "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
  EXPECT_EQ(LinkOf(4), "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0");
}

// COM3 mapped by the administrator (a dangling link too), a real ttyS3 behind COM4, COM5 taken
// by a link of ours: the device gets COM6. Placeholder ttyS hold nothing, in either layout.
TEST_F(UsbPortNumbersTest, SkipsAdministratorsRealLegacyPortsAndTakenNumbers) {
  fs::create_directories(program.Path() / "dosdevices");
  fs::create_symlink("/dev/nothing-here", program.Path() / "dosdevices" / "com3");
  system.AddLegacyPort(3, Legacy::kReal);
  system.AddLegacyPort(5, Legacy::kPlaceholder);
  system.AddLegacyPort(6, Legacy::kPlaceholderNewLayout);
  fs::create_directories(program.Path() / "usbports");
  fs::create_symlink("/dev/serial/by-id/usb-gone-if00-port0", program.Path() / "usbports/com5");
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1"});
  system.Plug({.tty = "ttyUSB1", .socket = "1-3", .serial = "B2"});
  EXPECT_EQ(Give(), (std::map<std::string, int>{{"ttyUSB0", 6}, {"ttyUSB1", 7}}));
  EXPECT_TRUE(IsRealLegacyPort(system.Root(), 3));
  EXPECT_FALSE(IsRealLegacyPort(system.Root(), 5));
  EXPECT_FALSE(IsRealLegacyPort(system.Root(), 6));
  EXPECT_FALSE(IsRealLegacyPort(system.Root(), 7));
}

// A device the administrator has mapped keeps that number and gets no second one.
TEST_F(UsbPortNumbersTest, DeviceMappedByTheAdministrator_GetsNoNumberOfOurs) {
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1"});
  fs::create_directories(program.Path() / "dosdevices");
  fs::create_symlink("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0",
                     program.Path() / "dosdevices" / "com9");
  EXPECT_EQ(Give(), (std::map<std::string, int>{{"ttyUSB0", 9}}));
  EXPECT_FALSE(fs::exists(program.Path() / "usbports" / "com3"));
}

// COM3 to COM10 all held: the number of the device absent longest is given over; with every
// device present, none is.
TEST_F(UsbPortNumbersTest, AllNumbersHeld_TheLongestAbsentIsGivenOver_ElseNone) {
  for (int device = 0; device < 8; ++device) {
    system.Plug({.tty = "ttyUSB" + std::to_string(device),
                 .socket = "1-" + std::to_string(device + 2),
                 .serial = "S" + std::to_string(device)});
  }
  ASSERT_EQ(Give().size(), 8u);
  system.Plug({.tty = "ttyUSB8", .socket = "1-10", .serial = "S8"});
  Give();
  ASSERT_EQ(numbering.unnumbered.size(), 1u);
  EXPECT_EQ(numbering.unnumbered[0].why, "COM3 to COM10 are all held");

  system.Unplug("ttyUSB2");  // COM5, then COM8: seen later
  system.Unplug("ttyUSB5");
  const timespec longAgo[2] = {{1000, 0}, {1000, 0}};
  ::utimensat(AT_FDCWD, UsbPortLinkPath(5, program.Path()).c_str(), longAgo, AT_SYMLINK_NOFOLLOW);
  EXPECT_EQ(Give()["ttyUSB8"], 5);
  EXPECT_EQ(LinkOf(5), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_S8-if00-port0");
}

// A folder the program may not write: the same numbers, worked out in memory, and said so.
TEST_F(UsbPortNumbersTest, FolderNotWritable_NumbersInMemoryAndSaidSo) {
  std::ofstream(program.Path() / "usbports") << "a file where the folder should be";
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1"});
  system.Plug({.tty = "ttyUSB1", .socket = "1-3", .serial = "B2"});
  EXPECT_EQ(Give(), (std::map<std::string, int>{{"ttyUSB0", 3}, {"ttyUSB1", 4}}));
  EXPECT_NE(numbering.notKept.find("not kept"), std::string::npos) << numbering.notKept;
  EXPECT_EQ(ResolvePort(4, program.Path()).device,
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B2-if00-port0");
}

// cardwedge-cli ports: every number's meaning and where it comes from, then the ports without.
TEST_F(UsbPortNumbersTest, Listing_TellsEachNumbersMeaningAndSource) {
  system.AddLegacyPort(0, Legacy::kReal);
  system.AddLegacyPort(1, Legacy::kPlaceholder);
  fs::create_directories(program.Path() / "dosdevices");
  fs::create_symlink("/dev/ttyACM0", program.Path() / "dosdevices" / "com5");
  fs::create_directories(program.Path() / "usbports");
  fs::create_symlink("/dev/serial/by-id/usb-gone-if00-port0", program.Path() / "usbports/com4");
  fs::create_symlink("/etc/passwd", program.Path() / "usbports/com6");
  system.Plug({.tty = "ttyUSB0", .socket = "1-2", .serial = "A1"});
  system.PlugTakenOver("1-7", "1a86", "7523");
  std::ostringstream listing;
  ListPorts(listing, program.Path(), system.Root());
  const std::string expected =
      "COM1  built-in       /dev/ttyS0\n"
      "COM2  -\n"
      "COM3  automatic      /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0 -> "
      "/dev/ttyUSB0 (0403:6001 serial A1 in socket 1-2)\n"
      "COM4  automatic      /dev/serial/by-id/usb-gone-if00-port0 (not plugged in)\n"
      "COM5  administrator  " +
      (program.Path() / "dosdevices/com5").string() +
      " -> /dev/ttyACM0 (not there)\n"
      "COM6  automatic      " +
      (program.Path() / "usbports/com6").string() +
      " leads outside /dev/serial/: not followed\n"
      "COM7  -\nCOM8  -\nCOM9  -\nCOM10  -\n"
      "the USB serial bridge 1a86:7523 in socket 1-7 is held through usbfs by another program "
      "(on Ubuntu usually brltty: sudo apt remove brltty)\n";
  EXPECT_EQ(listing.str(), expected);
}

// Only links into /dev/serial/ are followed: a link planted in usbports/ opens nothing else.
TEST(UsbPortTarget, OnlyUnderDevSerial) {
  TempDir dir;
  const struct {
    const char* target;
    bool followed;
  } cases[] = {
      {"/dev/serial/by-id/usb-FTDI_X-if00-port0", true},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", true},
      {"/etc/shadow", false},
      {"/dev/serial/by-id/../../sda", false},
      {"/dev/serial", false},
      {"/dev/serialx/by-id/y", false},
      {"../../dev/serial/by-id/y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const fs::path link = dir.Path() / "link";
    fs::remove(link);
    fs::create_symlink(c.target, link);
    EXPECT_EQ(UsbPortTarget(link).has_value(), c.followed);
  }
}

// Two programs starting together give each device one number.
TEST_F(UsbPortNumbersTest, TwoProgramsAtOnce_EachDeviceOneNumber) {
  for (int device = 0; device < 4; ++device) {
    system.Plug({.tty = "ttyUSB" + std::to_string(device),
                 .socket = "1-" + std::to_string(device + 2),
                 .serial = "S" + std::to_string(device)});
  }
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(program.Path() / "usbports");
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        GiveUsbPortNumbers(program.Path(), system.Root());
        ::_exit(0);
      }
    }
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    std::map<std::string, int> links;  // target -> how many numbers lead to it
    for (const auto& link : fs::directory_iterator(program.Path() / "usbports")) {
      ++links[fs::read_symlink(link.path()).string()];
    }
    EXPECT_EQ(links.size(), 4u);
    for (const auto& [target, count] : links) EXPECT_EQ(count, 1) << target;
  }
}

}  // namespace
}  // namespace cardwedge
