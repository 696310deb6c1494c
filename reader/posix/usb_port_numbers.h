#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "usb_serial_ports.h"

namespace cardwedge {

// The COM numbers of USB serial ports, kept as Windows keeps them: a device gets the lowest free
// number the first time it is seen and keeps it. The table is a folder of links beside
// dosdevices/, usbports/comN -> /dev/serial/by-id/... (or by-path/...), one link a number, made
// with symlink() so that two programs giving numbers at once agree.
inline constexpr int kFirstUsbPortNumber = 3;  // COM1 and COM2 stay the machine's own ports
inline constexpr int kLastUsbPortNumber = 10;

// usbports/comN beside the program, whether there is such a link or not.
std::filesystem::path UsbPortLinkPath(int port, const std::filesystem::path& programDirectory);

// Where a usbports link leads when it may be followed: /dev/serial/<folder>/<name>, written
// without "." or "..". Nothing for any other link, so that a planted link can open nothing else.
std::optional<std::filesystem::path> UsbPortTarget(const std::filesystem::path& link);

// The device usbports/comN stands for: its link's target where it may be followed, or the number
// worked out in memory where the folder is not writable; nothing where COMn has no USB number.
std::optional<std::filesystem::path> UsbPortDevice(int port,
                                                   const std::filesystem::path& programDirectory);

struct UsbPortNumbering {
  struct Numbered {
    int port;
    UsbSerialPort device;
  };
  struct Unnumbered {
    UsbSerialPort device;
    std::string why;
  };
  std::vector<Numbered> numbered;      // the devices present with their numbers
  std::vector<Unnumbered> unnumbered;  // those present without one, and why
  // Set where the numbers could not be kept (the folder is not writable): they were worked out
  // in memory, and say why.
  std::string notKept;
};

// Gives each USB serial port present that has no number, and that the administrator has not
// mapped in dosdevices/, the lowest number from 3 to 10 that no dosdevices/comN, no usbports/comN
// and no real ttyS(N-1) holds; when all are held, the number of the device absent longest. Call
// it when numbers are wanted (at start, before a detection, for a listing), never per exchange:
// it reads sysfs. `root`: "/" on a machine, a fake tree in tests.
UsbPortNumbering GiveUsbPortNumbers(const std::filesystem::path& programDirectory,
                                    const std::filesystem::path& root = "/");

}  // namespace cardwedge
